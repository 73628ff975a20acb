// Fuzz target: the engine's main settings (vorta.ini) as the manager reads
// them at start-up: the constructor's settings and corrections, then the
// whole start-up order (clock, levels, assists, ghosts and cameras, time of
// day, the renderer's and the scene's settings, audio on the null device in
// one run of four, the particle systems) in the track editor's role, and the
// tear-down. The input is written into a scratch folder and named as the
// main tree; the other files come from the working folder as usual.
#include <engine/session/vmanager.h>

#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  // Sound goes nowhere. The input is the main tree of every run, in a
  // scratch folder (the other files come from the working folder as usual;
  // the corpus folder stays where libFuzzer was told).
  static const std::string mainIni = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static testkit::TempDir dir;
    return dir.file("main.ini");
  }();
  FILE* f = std::fopen(mainIni.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VManager::SetMainIniName(mainIni.c_str());
  {
    VManager m(1);
    if (!m.IsValid()) std::abort();
    // Opening the (null) sound device is most of a run's time: one input
    // in four opens it and reads the audio settings, the rest start
    // without sound.
    if (size % 4 != 0) m.SetNoAudio();
    m.Create();
  }
  if (vmgr) std::abort();
  return 0;
}
