// VAnimatedPhy: a movable object moved by one rigid body (kind 1): each frame
// the body feels the environment's gravity and the model takes the body's
// pose.
#pragma once

#include <engine/track/vanimated.h>

class VAnimatedPhy : public VAnimated {
 public:
  explicit VAnimatedPhy(const char* name_) : VAnimated(name_) {}
  ~VAnimatedPhy() override;
  int GetType() const override { return 1; }
  void Update(const int* deltaMs) override;
  void PaintDebug(const QColor* colour) override;
  void Reset() override;

  VMovableBody* GetBody() const { return body; }
  // Takes the body (owned; the previous one is deleted).
  void SetBody(VMovableBody* b);

 private:
  VMovableBody* body = nullptr;
};
