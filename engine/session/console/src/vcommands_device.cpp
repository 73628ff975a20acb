// Console words of devices, the network and tools: the console's network
// outputs, the program's exit, multi-screen forwarding, waiting, the
// controls set-up, the analysis reports, ini editing, model optimisation
// and the DARAB export of the telemetry log.
//
// The words of the controller engine's devices (motion platforms, the
// analog input board, force feedback, the safety mask) are connected by the
// controller engine's own code when it is installed; the console's own
// switch by the console's. Words whose action lives elsewhere keep an empty
// handler here: the statistics pages, the live graphs and the multiplayer
// message.
#include <engine/session/execcommand.h>
#include <engine/session/vanalysis.h>
#include <engine/session/vcommanddevice.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vtime.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qsplit.h>
#include <tessel/qtimer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <engine/session/vcommandbuiltins.h>

namespace {

std::string g_analyseFile = VCommandDevice::ANALYSE_FILE;

const char* ArgAt(const VCommandCall& call, size_t pos) {
  return std::strlen(call.line) >= pos ? call.line + pos : "";
}

VSceneCar* FocusCar() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  return scene ? scene->GetFocusCar() : nullptr;
}

// --- Network and console --------------------------------------------------------

void Accepted(const VCommandCall&) {}

void GameState(const VCommandCall&) {
  char text[32];
  std::snprintf(text, sizeof(text), "game_state %d", vmgr && vmgr->IsGameOver() ? 1 : 0);
  CommandNetworkPrint(text);
}

void Scene(const VCommandCall&) {
  CommandPrintf("No scenes available for the internet\n");
}

void Echo(const VCommandCall& call) {
  CommandPrintf("%s", ArgAt(call, 5));
}

void Exit(const VCommandCall&) {
  QEvent e;
  e.type = QEvent::KEYPRESS;
  e.n = 27;
  QEventPush(e);
}

void SvMaster(const VCommandCall&) {
  // Handled; a session without an autojoin object has no host to switch.
}

void Mv(const VCommandCall& call) {
  VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
  if (!mv) return;
  if (mv->IsSlave()) {
    CommandPrintf("%s: should not be called on client/slave machine (internal)", "mv");
    return;
  }
  mv->SendScript(ArgAt(call, 3));
}

void Wait(const VCommandCall& call) {
  VCommandDevice::Wait(Eval(ArgAt(call, 5)));
}

// --- Devices ------------------------------------------------------------------------

void Controls(const VCommandCall& call) {
  const char* name = ArgAt(call, 9);
  CommandPrintf("Switching controls to '%s'\n", name);
  if (!vmgr || !vmgr->SwitchControls(name)) CommandPrintf("Control switch FAILED\n");
}

// --- Tools ------------------------------------------------------------------------

void Analyse(const VCommandCall& call) {
  VCommandDevice::Analyse(ArgAt(call, 8));
}

void Ini(const VCommandCall& call) {
  VCommandDevice::Ini(ArgAt(call, 4));
}

void OptimizeDof(const VCommandCall& call) {
  VCommandDevice::OptimizeDOF(ArgAt(call, 13));
}

void LogExportDarab(const VCommandCall& call) {
  VLog* log = vmgr ? vmgr->GetLog() : nullptr;
  if (log && log->ExportDARAB(ArgAt(call, 17)))
    CommandPrintf("Export DARAB succesful.\n");
  else
    CommandPrintf("Export DARAB failed!\n");
}

// A file name a command may write: relative, inside the working folder
// (no "..", no drive or home prefix).
bool InWorkingFolder(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || name[0] == '~') return false;
  if (std::strchr(name, ':')) return false;
  for (const char* p = name; *p; p++) {
    if (p[0] == '.' && p[1] == '.' && (p == name || p[-1] == '/' || p[-1] == '\\') &&
        (p[2] == 0 || p[2] == '/' || p[2] == '\\'))
      return false;
  }
  return true;
}

bool EndsWith(const char* s, const char* suffix) {
  const size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

// --- VCommandDevice ------------------------------------------------------------------

void VCommandDevice::SetAnalyseFile(const char* path) {
  g_analyseFile = path && *path ? path : ANALYSE_FILE;
}

int VCommandDevice::Wait(int ms) {
  if (ms <= 0) return 0;
  if (ms > MAX_WAIT_MS) {
    CommandPrintf("** wait: %d ms is too long; waiting %d ms\n", ms, MAX_WAIT_MS);
    ms = MAX_WAIT_MS;
  }
  QTimer timer;
  timer.Restart();
  timer.WaitForTime(0, ms);
  return ms;
}

bool VCommandDevice::Analyse(const char* word) {
  VSceneCar* car = FocusCar();
  if (!car) {
    CommandPrintf("No car to analyse.\n");
    return false;
  }
  if (std::strcmp(word, "tires") == 0) {
    VAnalysis* analysis = vmgr ? vmgr->GetAnalysis() : nullptr;
    if (!analysis) return false;
    return analysis->Start(car, vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0) == VAnalysis::STARTED;
  }
  const std::string text = AnalyseText(car, word);
  FILE* f = std::fopen(g_analyseFile.c_str(), "wb");
  if (!f) {
    CommandPrintf("Can't open analysis file (%s)", g_analyseFile.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) {
    CommandPrintf("Can't write analysis file (%s)", g_analyseFile.c_str());
    return false;
  }
  VSessionControl::OpenDocument(g_analyseFile.c_str());
  return true;
}

std::string VCommandDevice::AnalyseText(const VSceneCar* car, const char* word) {
  std::string text = "Vorta Analysis\n==============\n\n";
  char line[128];
  std::snprintf(line, sizeof(line), "Vorta (v%s) running at 1000Hz\n\n", VERSION);
  text += line;
  const bool all = std::strcmp(word, "all") == 0;
  if (car && (all || std::strcmp(word, "dampers") == 0)) {
    text += "Damper analysis\n\n";
    text += car->GetAnalysisText(VSceneCar::ANALYSE_DAMPERS);
    text += "\n";
  }
  if (car && (all || std::strcmp(word, "wheels") == 0)) {
    text += "Wheels analysis\n\n";
    text += car->GetAnalysisText(VSceneCar::ANALYSE_WHEELS);
    text += "\n";
  }
  return text;
}

bool VCommandDevice::Ini(const char* args) {
  QSplit parts(args);
  if (parts.GetCount() < 1 || parts.GetString(0).IsEmpty()) {
    CommandPrintf("ini: usage 'ini <key> <value>' or 'ini <inifile> <key> <value>'\n");
    return false;
  }
  const bool named = parts.GetCount() >= 3;
  const qstring file = named ? parts.GetString(0) : qstring("<vorta.ini>");
  const qstring key = parts.GetString(named ? 1 : 0);
  qstring value = parts.GetString(named ? 2 : 1);
  if (named) {
    if (!file.Contains(".ini")) {
      CommandPrintf("ini: <inifile> arg must contain .ini");
      return false;
    }
    // Only ini files inside the working folder are written.
    if (!EndsWith(file.cstr(), ".ini") || !InWorkingFolder(file.cstr())) {
      CommandPrintf("ini: '%s' is not an .ini file inside the working folder\n", file.cstr());
      return false;
    }
  }
  // "$" alone is the empty value; elsewhere it stands for a blank.
  if (value == "$")
    value = "";
  else
    value.ReplaceAll("$", " ");

  if (!named) {
    std::unique_ptr<QInfo> own;
    QInfo* tree = vmgr ? vmgr->GetInfo() : nullptr;
    if (!tree) {
      own = std::make_unique<QInfo>("vorta.ini");
      tree = own.get();
    }
    CommandPrintf("ini: set %s=%s in %s\n", key.cstr(), value.cstr(), file.cstr());
    return tree->SetString(key, value.cstr());
  }
  // A file that exists but does not read is left alone rather than
  // replaced by a tree holding only the new key.
  QInfo tree(file.cstr(), QInfo::QUIET);
  std::error_code ec;
  if (std::filesystem::exists(file.cstr(), ec) &&
      (!std::filesystem::is_regular_file(file.cstr(), ec) || !tree.FileExists())) {
    CommandPrintf("ini: can't read '%s'; not changed\n", file.cstr());
    return false;
  }
  CommandPrintf("ini: set %s=%s in %s\n", key.cstr(), value.cstr(), file.cstr());
  const bool set = tree.SetString(key, value.cstr());
  const bool written = tree.Write();
  if (!written) CommandPrintf("ini: can't write '%s'\n", file.cstr());
  return set && written;
}

bool VCommandDevice::OptimizeDOF(const char* file) {
  if (!InWorkingFolder(file)) {
    CommandPrintf("Could not open '%s'\n", file);
    return false;
  }
  auto model = std::make_unique<DGeode>(file);
  {
    QFile in(file, QFile::READ);
    if (!in.IsOpen()) {
      CommandPrintf("Could not open '%s'\n", file);
      return false;
    }
    if (!model->ImportDOF(&in)) {
      CommandPrintf("Could not import '%s'\n", file);
      return false;
    }
  }
  const int bursts = DGeodeOptimizeBursts(model.get());
  const int welded = DGeodeWeldVertices(model.get());
  const int packed = DGeodePackIndices(model.get());
  DGeodeSortVertices(model.get());
  const int materials = DGeodeOptMaterials(model.get());
  CommandPrintf("%d indices equalized, %d vertices, %d bursts and %d materials removed.\n", welded, packed,
                bursts, materials);
  if (welded == 0 && packed == 0 && bursts == 0 && materials == 0) return true;
  // Written beside the file first: the model is replaced only once the new
  // one is complete.
  const std::string temp = std::string(file) + ".tmp";
  bool ok;
  {
    QFile out(temp.c_str(), QFile::WRITE);
    ok = out.IsOpen() && model->ExportDOF(&out);
  }
  if (ok) ok = std::rename(temp.c_str(), file) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    CommandPrintf("** Could not write '%s'; the file is unchanged\n", file);
  }
  return ok;
}

void InstallDeviceWords() {
  const uint32_t script = VCommandSourceBit(VCMD_SCRIPT), net = VCommandSourceBit(VCMD_NETWORK);
  const VCommandFamilyWord words[] = {
      // Motion platforms (their handlers come with the controller engine).
      {"motion heave ", 1, nullptr, 0},
      {"motion seatingmode ", 1, nullptr, 0},
      {"motion doorsopen ", 1, nullptr, 0},
      {"motion park", 1, nullptr, 0},
      {"recover motion", 1, nullptr, 0},
      {"motion on", 3, Accepted, 0},
      {"motion off", 3, Accepted, 0},
      {"fcswheel on", 3, Accepted, 0},
      {"fcswheel off", 3, Accepted, 0},
      // Input devices.
      {"pmd on", 3, nullptr, 0},
      {"pmd off", 3, nullptr, 0},
      {"calibrate ", 3, nullptr, 0},
      {"controls ", 3, Controls, 0},
      {"ff friction ", 3, nullptr, 0},
      {"ff stickfriction ", 3, nullptr, 0},
      {"ff damping ", 3, nullptr, 0},
      {"ff inertia ", 3, nullptr, 0},
      {"safety ", 2, nullptr, 0},
      {"safety bad", 3, nullptr, net},  // the interpreter's own
      // Network and console.
      {"ping", 1, nullptr, script | net},  // the interpreter's own
      {"game_state", 1, GameState, script | net},
      {"scene ", 1, Scene, 0},
      {"echo ", 1, Echo, script | net},
      {"exit", 1, Exit, 0},
      {"start slaves", 2, nullptr, 0},  // the session's own
      {"stop slaves", 2, nullptr, 0},
      {"svmaster ", 2, SvMaster, 0},
      {"mv ", 3, Mv, 0},
      {"mp ", 3, nullptr, 0},
      {"console enable", 3, nullptr, 0},
      {"console disable", 3, nullptr, 0},
      {"wait ", 3, Wait, 0},
      {"debug ", 3, nullptr, script | net},
      // Tools.
      {"graph ", 3, nullptr, script | net},
      {"analyse ", 3, Analyse, 0},
      {"ini ", 1, Ini, 0},
      {"optimize_dof ", 1, OptimizeDof, 0},
      {"log export darab ", 3, LogExportDarab, 0},
  };
  InstallFamilyWords(words);
}
