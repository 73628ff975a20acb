// Fuzz target: a movie file (QMovie over FFmpeg) from arbitrary bytes in a
// scratch ".avi" file: open, then render the first, a middle and the last
// frame into a buffer.
#include <tessel/qmovie.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const std::string path = "/tmp/fuzz_qmovie_" + std::to_string(getpid()) + ".avi";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  QMovie m(path.c_str());
  if (!m.IsOpen() || m.GetWidth() * m.GetHeight() > 1024 * 1024) return 0;
  std::vector<uint8_t> buf(size_t(m.GetWidth()) * size_t(m.GetHeight()) * 4);
  const int n = m.GetNumberOfFrames();
  for (int frame : {0, n / 2, n - 1, 1}) {
    m.SetFrame(frame);
    m.RenderToBuffer(buf.data());
  }
  return 0;
}
