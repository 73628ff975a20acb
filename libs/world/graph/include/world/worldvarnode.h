// WorldVarNode: writes a value into one of the scene's named variables
// whenever the collection enters it, so that the variable holds the value of
// the part of the tree being collected (the engine's wheel models write the
// brake "heat" this way; GPU programs read it).
//
// Main thread only.
#pragma once

#include <world/worldnode.h>

class WorldVarNode : public WorldNode {
 public:
  // Named after the variable; a name the scene lacks is reported and the
  // node never writes.
  WorldVarNode(WorldScene* scene, const char* varName);
  const char* TypeName() const override { return "var"; }

  int Enter(WorldTraversal* traversal) override;

  const char* GetVarName() const { return varName.cstr(); }
  int GetVarIndex() const { return varIndex; }
  void SetValue(float v) { value = v; }
  float GetValue() const { return value; }

 private:
  qstring varName;
  int32_t varIndex;
  float value;
};
