// Fuzz target: the image reader for .psd files (QImage::DecodePSD) over
// arbitrary bytes. No input may make it read or write outside its buffers,
// and none may make it allocate or render more than the file can hold.
#include "qimage_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return imagefuzz::Run<&QImage::DecodePSD>(data, size, "fuzz.psd");
}
