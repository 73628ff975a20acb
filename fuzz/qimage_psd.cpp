// Fuzz target: the image reader for .psd files (QImage::DecodePSD) over
// arbitrary bytes. No input may make it read or write outside its buffers.
#include "qimage_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A PSD header alone can declare a picture of 2 GB that the reader then
  // clears and renders layers into: skip those (size at bytes 14..21,
  // big-endian height then width).
  if (size >= 22) {
    const uint64_t h = (uint64_t{data[14]} << 24) | (data[15] << 16) | (data[16] << 8) | data[17];
    const uint64_t w = (uint64_t{data[18]} << 24) | (data[19] << 16) | (data[20] << 8) | data[21];
    if (w * h > imagefuzz::kMaxPixels) return 0;
  }
  return imagefuzz::Run<&QImage::DecodePSD>(data, size, "fuzz.psd");
}
