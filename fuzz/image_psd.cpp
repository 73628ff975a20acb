// Fuzz target: the image reader for .psd files (QImage::DecodePSD) over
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

// A PSD header alone can declare a picture of 2 GB that the reader then
// clears and renders; under the sanitizers that only times out. Skip
// pictures larger than a few million pixels (size at bytes 14..21, big-endian).
bool TooLarge(const uint8_t* d, size_t size) {
  if (size < 22) return false;
  const uint64_t h = (uint64_t{d[14]} << 24) | (d[15] << 16) | (d[16] << 8) | d[17];
  const uint64_t w = (uint64_t{d[18]} << 24) | (d[19] << 16) | (d[20] << 8) | d[21];
  return w * h > (4u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)g_quiet;
  if (TooLarge(data, size)) return 0;
  QImage img;
  if (img.DecodePSD(data, size, "fuzz.psd")) {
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
