// Fuzz target: the image reader for .jpg files (QImage::DecodeJPG) over
// arbitrary bytes. No input may make it read or write outside its buffers,
// and none may make it allocate or decode more than the file can hold.
#include "qimage_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return imagefuzz::Run<&QImage::DecodeJPG>(data, size, "fuzz.jpg");
}
