// The value graphs' console words: the input is the rest of a "graph "
// line (the first byte picks the source), then "debug " with the same
// text; the four graphs then take samples and lay out their line and texts.
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vgraph.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstatspages.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcarstats.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VManager* manager = nullptr;
  static VTrack* track = nullptr;
  static VGraph::Point points[VGraph::MAX_SAMPLES];
  if (!manager) {
    VCarStats::Install();
    manager = new VManager(0);
    manager->Create();
    track = new VTrack();
    manager->GetScene()->SetTrack(track);
    manager->GetScene()->AddCar(new VSceneCar());
  }
  if (size == 0) return 0;
  const VCommandSource source = VCommandSource(data[0] % VCMD_SOURCES);
  const std::string args(reinterpret_cast<const char*>(data + 1), size - 1);
  ExecCommand(("graph " + args).c_str(), source);
  ExecCommand(("debug " + args).c_str(), source);
  for (int i = 0; i < 3; i++) {
    VGraph::SampleManagerGraphs(true);
    VGraph::SampleManagerGraphs(false);
  }
  for (int g = 0; g < VGraph::MANAGER_GRAPHS; g++) {
    VGraph* graph = VGraph::GetManagerGraph(g);
    float lo = 0, hi = 0;
    graph->Plot(600, points, &lo, &hi);
    VGraph::Texts texts;
    graph->Layout(600, lo, hi, &texts);
  }
  VStatsLines lines;
  VStatsPages::Gather(&lines);
  ExecCommand("graph clear", VCMD_CONSOLE);
  return 0;
}
