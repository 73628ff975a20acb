// Fuzz target: the image reader for .rgb files (QImage::DecodeRGB) over
// arbitrary bytes. No input may make it read or write outside its buffers.
#include "qimage_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return imagefuzz::Run<&QImage::DecodeRGB>(data, size, "fuzz.rgb");
}
