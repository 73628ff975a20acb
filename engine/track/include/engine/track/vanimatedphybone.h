// VAnimatedPhyBone: a skinned movable object whose bones each follow one
// rigid body (kind 2: a rag-doll or a chain). A body sits at the middle of its
// bone; at most 49 bodies.
#pragma once

#include <engine/track/vanimated.h>

class DBone;

class VAnimatedPhyBone : public VAnimated {
 public:
  static constexpr int MAX_BODIES = 49;

  explicit VAnimatedPhyBone(const char* name_) : VAnimated(name_) {}
  ~VAnimatedPhyBone() override;
  int GetType() const override { return 2; }
  void Update(const int* deltaMs) override;
  void PaintDebug(const QColor* colour) override;
  void Reset() override;

  // The skeleton and skin come from the model (which keeps them).
  class DSkeleton* GetSkeleton() const;
  // Takes the body (owned) for the named bone; false (with a warning, the
  // body not taken) without a skeleton, with an empty or unknown name or
  // when 49 bodies are held.
  bool AddRigidBody(VMovableBody* body, const char* boneName);
  VMovableBody* FindBody(const char* boneName) const;
  VMovableBody* FindBodyById(int id) const;
  int GetBodyCount() const { return count; }
  VMovableBody* GetBody(int i) const { return i >= 0 && i < count ? records[i].body : nullptr; }
  const char* GetBoneName(int i) const;
  int IndexOf(const VMovableBody* body) const;
  bool RemoveBody(int i);
  bool RemoveBody(const char* boneName);
  void PaintBody(int i, const QColor* colour) const;

 private:
  struct Record {
    DBone* bone = nullptr;
    VMovableBody* body = nullptr;
  };
  Record records[MAX_BODIES];
  int count = 0;
};
