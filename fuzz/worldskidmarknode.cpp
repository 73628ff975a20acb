// Fuzz target: skids.bin, the skid marks a track keeps. The node takes 8
// cross-sections per strip (the seeds' size). A file that loads must save
// back to the same leading bytes, and the strips must stay usable: wheels
// add points and move heads on every strip afterwards. A file that is
// refused must leave the node as it was. Crashes, hangs and sanitizer
// reports are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <marl/dvector3.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>

#include "fuzz_support.h"

namespace {
constexpr int kPoints = 8;

WorldSkidmarkNode* Node() {
  static WorldSkidmarkNode* node = [] {
    WorldScene* scene = new WorldScene();
    // Set in memory; what it would write at its end goes nowhere.
    QInfo info("/dev/null", QInfo::QUIET);
    info.SetString("fx.skid_mark_enable", "1");
    info.SetString("fx.skid_mark_buffer", "8");
    WorldSkidmarkNode* n = new WorldSkidmarkNode(scene, "skidmark");
    n->Create(&info, "fx", "data/renderer/shaders");
    return n;
  }();
  return node;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  WorldSkidmarkNode* node = Node();
  if (node->GetPointsPerStrip() != kPoints) std::abort();
  const std::vector<uint8_t> before = node->SaveBytes();
  if (!node->LoadBytes(data, size)) {
    if (node->SaveBytes() != before) std::abort();
    return 0;
  }
  const std::vector<uint8_t> saved = node->SaveBytes();
  // Everything but the two ignored size words comes back as it was read.
  if (saved.size() > size) std::abort();
  for (size_t i = 0; i < saved.size(); i++) {
    const bool ignored = i >= 8 && i < 16;
    const bool activeByte = i >= 2016 && i < 2116;  // read as 0 or 1
    if (!ignored && !activeByte && saved[i] != data[i]) std::abort();
  }
  for (int s = 0; s < WorldSkidmarkNode::STRIPS; s++) {
    if (node->GetCount(s) < 0 || node->GetCount(s) > kPoints) std::abort();
    const DVector3 p = node->GetLastPoint(s);
    node->MoveHead(s, DVector3(p.x + 1, p.y, p.z), 0.5f, 0.3f);
    int used = s;
    for (int k = 0; k < kPoints + 2; k++)
      used = node->AddPoint(used, DVector3(p.x, p.y, p.z + float(k)), 1, 0.3f);
    node->EndStrip(used);
  }
  return 0;
}
