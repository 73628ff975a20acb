/*
 * Passes skid mark calls on to a WorldSkidmarkNode. Without a node, or with a negative strip, each
 * of them does nothing.
 */
#include <engine/session/vreplayskidmarks.h>

#include <world/worldskidmarknode.h>

void VReplaySkidMarks::Claim(int strip) {
  if (node && strip >= 0) node->TakeStrip(strip);
}

void VReplaySkidMarks::AddPoint(int strip, const DVector3& pos, float intensity, float width) {
  if (node && strip >= 0) node->AddPoint(strip, pos, intensity, width);
}

void VReplaySkidMarks::End(int strip) {
  if (node && strip >= 0 && strip < WorldSkidmarkNode::STRIPS) node->EndStrip(strip);
}
