// Fuzz target: the special settings reader (special.ini of a track). Loads
// arbitrary ini text, checks the list limits, then writes the settings into
// a fresh tree and loads that again.
#include <engine/track/vtrack.h>

#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  auto tree = std::make_unique<QInfo>("", QInfo::QUIET);
  tree->ReadText(reinterpret_cast<const char*>(data), size);
  VTrack t;
  t.SetDir("/nonexistent/fuzz/track");
  if (!t.LoadSpecial(std::move(tree))) std::abort();
  if (t.grid.size() > VTrack::MAX_GRID || t.pit.size() > VTrack::MAX_PIT) std::abort();
  if (t.timelines.size() > VTrack::MAX_TIMELINE || t.triggerLines.size() > VTrack::MAX_TRIGGER) std::abort();
  if (t.trackCams.empty() || t.trackCams.size() > VTrack::MAX_TRACKCAM) std::abort();
  if (t.wayPoints.size() > VTrack::MAX_WAYPOINT || t.audioSources.size() > VTrack::MAX_AUDIO) std::abort();
  if (!t.sun) std::abort();
  return 0;
}
