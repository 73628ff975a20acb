// Command files: the input is a command file in the scripts folder of a
// temporary working folder, run as the engine runs an event file (with a
// manager and a loaded track, every word given a handler that reads its
// arguments), then run as text from a command file's own line.
#include <engine/session/vcommandfile.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrack.h>
#include <tessel/qtimer.h>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void ReadArgs(const VCommandCall& call) {
  volatile int n = std::atoi(call.args);
  volatile double d = std::atof(call.args);
  (void)n;
  (void)d;
}

std::string g_dir;

// A clock a second ahead at every reading: a "wait" line passes at once
// (the wait's cap holds it to ten readings) where the real clock would hold
// every input for up to the cap's seconds.
uint32_t g_clockMs = 0;
uint32_t FastClock() {
  return g_clockMs += 1000;
}

void RemoveDir() {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  static VManager* manager = nullptr;
  static VTrack* track = nullptr;
  if (!manager) {
    g_dir = (std::filesystem::temp_directory_path() / "vt-fuzz-vex-XXXXXX").string();
    if (!::mkdtemp(g_dir.data())) return 0;
    std::filesystem::current_path(g_dir);
    std::filesystem::create_directories("data/scripts");
    std::atexit(RemoveDir);
    QTimer::SetClock(FastClock);
    for (int i = 0; i < VCommandWords::Count(); i++) {
      VCommandWord& w = VCommandWords::Get(i);
      if (!w.handler) w.handler = ReadArgs;
    }
    manager = new VManager(0);
    manager->Create();
    track = new VTrack();
    manager->GetScene()->SetTrack(track);
  }
  if (size > (size_t(1) << 16)) return 0;
  if (FILE* f = std::fopen("data/scripts/f.vex", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    VScriptFile("f", false);
  }
  VCommandFile::RunText(reinterpret_cast<const char*>(data), int(size));
  if (VCommandFile::GetDepth() != 0) std::abort();
  // Paused by a "pause" line or not, the next input starts alike.
  if (manager->IsPaused()) manager->Pause(false);
  return 0;
}
