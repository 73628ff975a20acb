/*
 * Writes its float value into a scene variable when the traversal enters it; the name is looked up
 * once, at construction, so the variable must exist by then.
 */
#include <tessel/qdebug.h>
#include <world/worldscene.h>
#include <world/worldvarnode.h>

WorldVarNode::WorldVarNode(WorldScene* scene_, const char* varName_)
    : WorldNode(scene_, varName_, "var"), varName(varName_ ? varName_ : ""), varIndex(-1), value(0) {
  if (scene_) varIndex = scene_->FindVar(varName.cstr());
  if (varIndex < 0) qerr("WorldVarNode: param '%s' not found in scene", varName.cstr());
}

int WorldVarNode::Enter(WorldTraversal*) {
  if (varIndex >= 0 && GetScene()) GetScene()->SetVarFloat(varIndex, value);
  return 0;
}
