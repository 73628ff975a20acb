// Console command lines: the first byte picks the source, the rest is the
// line, run without a manager and then with a manager and a loaded track.
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrack.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every word gets a handler that reads its arguments as the families do.
void ReadArgs(const VCommandCall& call) {
  volatile int n = std::atoi(call.args);
  volatile double d = std::atof(call.args);
  (void)n;
  (void)d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VManager* manager = nullptr;
  static VTrack* track = nullptr;
  if (!manager) {
    for (int i = 0; i < VCommandWords::Count(); i++) {
      VCommandWord& w = VCommandWords::Get(i);
      if (!w.handler) w.handler = ReadArgs;
    }
    manager = new VManager(0);
    manager->Create();
    track = new VTrack();
  }
  if (size == 0) return 0;
  const VCommandSource source = VCommandSource(data[0] % VCMD_SOURCES);
  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  VScene* scene = manager->GetScene();
  scene->SetTrack(nullptr);
  ExecCommand(line.c_str(), source);
  scene->SetTrack(track);
  ExecCommand(line.c_str(), source);
  return 0;
}
