// Fuzz target: the RIFF WAVE reader (QWaveFile) over arbitrary bytes in a
// scratch file: open, read everything, rewind, read again.
#include <tessel/qwavefile.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const std::string path = "/tmp/fuzz_qwavefile_" + std::to_string(getpid()) + ".wav";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  QWaveFile w;
  if (w.Open(path.c_str()) == QWaveFile::OK) {
    std::vector<uint8_t> buf(4096);
    for (int pass = 0; pass < 2; ++pass) {
      uint32_t got = 0;
      while (w.Read(buf.data(), uint32_t(buf.size()), &got) == QWaveFile::OK && got) {
      }
      w.ResetFile();
    }
    (void)w.GetFormatTag();
    (void)w.GetBitsPerSample();
  }
  w.Close();
  return 0;
}
