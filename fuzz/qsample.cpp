// Fuzz target: loading a sound file (QSample over libsndfile) from arbitrary
// bytes in a scratch file, on the silent audio device, and playing it.
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const bool setUp = [] {
    QInfo ini("fuzz_qsample.ini", QInfo::QUIET);
    const char text[] = "audio\n{\nenable=1\ntype=nosound\nvoices=4\n}\n";
    ini.ReadText(text, sizeof(text) - 1);
    return QSampleSetup(&ini, "audio");
  }();
  (void)setUp;
  static const std::string path = "/tmp/fuzz_qsample_" + std::to_string(getpid()) + ".wav";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  QSample s(path.c_str(), QSample::IS2D);
  if (s.IsOK()) {
    QSampleChannel ch;
    s.Play(&ch, 0.0f);
    ch.Stop();
  }
  return 0;
}
