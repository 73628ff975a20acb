// VReplaySkidMarks: the skid-mark node as a replay plays strips back into
// it: a played claim takes the recorded strip (TakeStrip), points extend it
// and an end ends it. Indices the node does not have are refused by the
// node (below 0: nothing happens).
//
// Not owned: the node outlives the replays that play into it. Main thread.
#pragma once

#include <engine/session/vreplay.h>

class WorldSkidmarkNode;

class VReplaySkidMarks : public VReplaySkids {
 public:
  explicit VReplaySkidMarks(WorldSkidmarkNode* node_) : node(node_) {}
  void Claim(int strip) override;
  void AddPoint(int strip, const DVector3& pos, float intensity, float width) override;
  void End(int strip) override;
  WorldSkidmarkNode* GetNode() const { return node; }

 private:
  WorldSkidmarkNode* node;
};
