#include <engine/track/vtracknode.h>

#include <world/worldgeodenode.h>
#include <world/worldtransformationnode.h>

VTrackNode::VTrackNode() = default;

VTrackNode::~VTrackNode() {
  // The geode node may hang under the transformation node: leaves first.
  geodeNode.reset();
  transformNode.reset();
}
