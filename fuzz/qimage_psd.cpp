// Fuzz target: the image reader for .psd files (QImage::DecodePSD) over
// arbitrary bytes. No input may make it read or write outside its buffers.
#include <tessel/qbytereader.h>

#include "qimage_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A PSD header alone can declare a picture of 2 GB that the reader then
  // clears and renders layers into: skip those (size at bytes 14..21,
  // big-endian height then width).
  if (size >= 22) {
    const uint64_t h = QByteReader::U32BE(data + 14);
    const uint64_t w = QByteReader::U32BE(data + 18);
    if (w * h > imagefuzz::kMaxPixels) return 0;
  }
  return imagefuzz::Run<&QImage::DecodePSD>(data, size, "fuzz.psd");
}
