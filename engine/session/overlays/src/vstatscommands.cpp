/*
 * Handles the console words debug and graph: the first selects a statistics page, the second
 * connects a car variable to one of the manager's graphs. A graph line is read as optional flag
 * words, a range and a variable name. The name is looked up among the absent devices first, then
 * through the car writer that VStatsPages holds. InstallStatsWords ties both words to their
 * handlers.
 */
#include <engine/session/vstatscommands.h>

#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vgraph.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vstatspages.h>
#include <tessel/qsplit.h>

#include <cstdlib>
#include <cstring>

namespace {

// Devices that this platform does not have (the analog input board, the
// eTorvix link): their graph variables read 0.
float ReadAbsent(const VSceneCar*, int) {
  return 0;
}

struct DeviceVar {
  const char* name;
  const char* unit;
};
const DeviceVar kDeviceVars[] = {{"pmda0", "raw"}, {"pmda1", "raw"},           {"pmda2", "raw"},
                                 {"pmda3", "raw"}, {"etv_in_dt", "etv_in_dt"}, {"etv_mz", "etv_mz"}};

}  // namespace

void CommandDebug(const VCommandCall& call) {
  // atoi gives 0 for text that is no number, and Select clamps the page, so -3 also ends on page
  // 0.
  VStatsPages::Select(std::atoi(call.args), 0);
}

void CommandGraph(const VCommandCall& call) {
  VGraph* graph = VGraph::PickManagerGraph();
  if (!graph) return;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const VSceneCar* car = scene ? scene->GetFocusCar() : nullptr;
  if (!car && scene) car = scene->GetLocalCar();
  if (!car) {
    CommandPrintf("No car for graph\n");
    return;
  }
  QSplit parts(call.args);
  int p = 0;
  if (parts.GetString(0) == "clear") {
    for (int i = 0; i < VGraph::MANAGER_GRAPHS; i++)
      if (VGraph* g = VGraph::GetManagerGraph(i)) {
        g->Remove();
        g->Clear();
      }
    return;
  }
  int flags = 0;
  // The words count in this order, step before delta. For 'step 0 100 pmda0' p becomes 1, so the
  // range is 0 to 100 and the name is part 3.
  if (parts.GetString(p) == "step") {
    flags |= VGraph::STEP;
    p++;
  }
  if (parts.GetString(p) == "delta") {
    flags |= VGraph::DELTA;
    p++;
  }
  const float lo = float(parts.GetFloat(p)), hi = float(parts.GetFloat(p + 1));
  const char* name = parts.GetString(p + 2).cstr();
  if (std::strncmp(name, "motion.", 7) == 0) {
    // The motion platform is not reachable from here.
    CommandPrintf("No motion found.\n");
    return;
  }
  float (*reader)(const VSceneCar*, int) = nullptr;
  int code = 0;
  const char* unit = nullptr;
  for (const DeviceVar& d : kDeviceVars)
    if (std::strcmp(name, d.name) == 0) reader = ReadAbsent, unit = d.unit;
  const VStatsCarWriter& w = VStatsPages::GetCarWriter();
  if (!reader && !(w.graphVar && w.graphVar(name, &reader, &code, &unit))) {
    CommandPrintf("Unknown graph var '%s'\n", name);
    return;
  }
  // Set after the name is resolved, so an unknown one does not alter the flags or range.
  graph->SetFlags(flags);
  graph->SetRange(lo, hi);
  graph->AddCar(reader, car, code, name, unit);
}

void InstallStatsWords() {
  VCommandWords::SetHandler("debug ", CommandDebug);
  VCommandWords::SetHandler("graph ", CommandGraph);
}
