/*
 * Groups nodes; while disabled, entering it skips its whole subtree.
 */
#include <world/worldgroupnode.h>

WorldGroupNode::WorldGroupNode(WorldScene* scene_, const char* name_) : WorldNode(scene_, name_, "group") {}

int WorldGroupNode::Enter(WorldTraversal*) {
  return IsEnabled() ? 0 : ENTER_SKIP_CHILDREN;
}
