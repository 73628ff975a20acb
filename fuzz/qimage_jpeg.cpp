// Fuzz target: the image reader for .jpg files (QImage::DecodeJPG) over
// arbitrary bytes. No input may make it read or write outside its buffers.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "qimage_fuzz.h"

namespace {

// libjpeg decodes a truncated stream by inventing the missing lines, so a
// 200-byte input can declare 8,192 x 65,500 pixels and take minutes under
// the sanitizers. Like the usual libjpeg harnesses, skip pictures larger
// than a few million pixels (the header is read by libjpeg itself).
struct HeaderError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void HeaderExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<HeaderError*>(cinfo->err)->jump, 1);
}

void HeaderQuiet(j_common_ptr, int) {}

bool TooLarge(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  jpeg_decompress_struct cinfo;
  HeaderError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = HeaderExit;
  err.mgr.emit_message = HeaderQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;  // the reader will refuse it too; let it
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const bool large = uint64_t{cinfo.image_width} * cinfo.image_height > imagefuzz::kMaxPixels;
  jpeg_destroy_decompress(&cinfo);
  return large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (TooLarge(data, size)) return 0;
  return imagefuzz::Run<&QImage::DecodeJPG>(data, size, "fuzz.jpg");
}
