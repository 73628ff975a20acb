// Fuzz target: the image reader for .rgb files (QImage::DecodeRGB) over
// arbitrary bytes. No input may make it read or write outside its buffers.
#include <cstddef>
#include <cstdint>

#include <tessel/qdebug.h>
#include <tessel/qimage.h>

namespace {

void Quiet(const char*) {}

// Reports would go to the console and the program log for every input.
const bool g_quiet = [] {
  qerr_sethook(Quiet);
  qwarn_sethook(Quiet);
  qdbg_sethook(Quiet);
  qmsg_sethook(Quiet);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)g_quiet;
  QImage img;
  if (img.DecodeRGB(data, size, "fuzz.rgb")) {
    // Touch the buffer's ends (and all of a small one) so a buffer shorter
    // than the bitmap claims shows up under the sanitizers. Headers may ask
    // for pictures of hundreds of megabytes; summing those would only time out.
    const uint8_t* p = img.GetBuffer();
    const int n = img.GetBytes();
    unsigned sum = n > 0 ? p[0] + p[n - 1] : 0;
    for (int i = 0; i < n && n <= (1 << 22); i++) sum += p[i];
    volatile unsigned sink = sum;
    (void)sink;
  }
  return 0;
}
