// Fuzz target: the state recorder's tape reader. The input is a tape file
// ("bytes as a .vcr holds them"); it is loaded (VCR_UseFile: records counted
// by walking the trailing offsets back to the start, the last one played),
// then played backward and forward. The program's states are "menu",
// "race", "replay" and "results"; its read procedure takes one 32-bit value
// per record, as the writer stored it.
//
// A headless frame with the recorder is made once; every input is worked
// on in a scratch folder (the tapes live in the working folder), and the
// working folder is given back afterwards.
#include <tessel/qapp.h>
#include <tessel/qfile.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"

namespace {
void ReadData(QFile* f) {
  int32_t v = 0;
  f->Read(&v);
}

std::string g_scratch;

QStateManager* Recorder() {
  static QStateManager* sm = [] {
    // No display: nothing opens, nothing waits.
    setenv("DISPLAY", ":9999", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    g_scratch = (std::filesystem::temp_directory_path() / "vt-fuzz-vcr-XXXXXX").string();
    if (!mkdtemp(g_scratch.data())) return static_cast<QStateManager*>(nullptr);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_scratch, ec);
    });
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(g_scratch);
    QApp* a = new QApp("fuzzvcr");
    a->SetWindowRect(QRect(0, 0, 640, 480));
    a->PrefNoBC();
    a->PrefStateManager();
    a->Create();
    static const char* names[] = {"menu", "race", "replay", "results"};
    for (const char* n : names) new QState(n);
    a->GetStateManager()->SetTapeProcs(ReadData, nullptr);
    std::filesystem::current_path(back);
    return a->GetStateManager();
  }();
  return sm;
}
}  // namespace

// libFuzzer: the frame is made before the first input, so that what it
// keeps for good is not taken for a leak of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  Recorder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > (size_t(1) << 16)) return 0;
  QStateManager* sm = Recorder();
  if (!sm) return 0;
  std::error_code ec;
  const std::filesystem::path back = std::filesystem::current_path(ec);
  std::filesystem::current_path(g_scratch, ec);
  if (ec) return 0;
  FILE* f = std::fopen("input.vcr", "wb");
  if (!f) {
    std::filesystem::current_path(back, ec);
    return 0;
  }
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (sm->UseFile("input.vcr")) {
    for (int i = 0; i < 4; i++) sm->ReverseOne();
    for (int i = 0; i < 6 && sm->HasMore(); i++) sm->ForwardOne();
    sm->StepBack();
    sm->PlayState(true);
  }
  sm->ResetTape();
  std::filesystem::current_path(back, ec);
  return 0;
}
