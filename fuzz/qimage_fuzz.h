// What the image reader fuzz targets share: one QImage decoder run over the
// input with the reporters silenced, then a touch of the decoded buffer so a
// bitmap shorter than it claims shows up under the sanitizers.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     return imagefuzz::Run<&QImage::DecodeTGA>(data, size, "fuzz.tga");
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include <tessel/qdebug.h>
#include <tessel/qimage.h>

namespace imagefuzz {

// Every byte of a picture up to this size is read back; of larger ones
// only the ends (the readers refuse pictures their files cannot hold).
constexpr uint64_t kMaxPixels = 4u << 20;

inline void Quiet(const char*) {}

// Reports would go to the console and the program log for every input.
inline void Silence() {
  static const bool done = [] {
    qerr_sethook(Quiet);
    qwarn_sethook(Quiet);
    qdbg_sethook(Quiet);
    qmsg_sethook(Quiet);
    return true;
  }();
  (void)done;
}

// Reads the buffer's ends, and all of a small one.
inline void Touch(const QBitMap& img) {
  const uint8_t* p = img.GetBuffer();
  const int n = img.GetBytes();
  if (!p || n <= 0) return;
  unsigned sum = p[0] + p[n - 1];
  if (n <= static_cast<int>(kMaxPixels)) {
    for (int i = 0; i < n; i++) sum += p[i];
  }
  volatile unsigned sink = sum;
  (void)sink;
}

template <bool (QImage::*Decode)(const uint8_t*, size_t, const char*)>
int Run(const uint8_t* data, size_t size, const char* name) {
  Silence();
  QImage img;
  if ((img.*Decode)(data, size, name)) Touch(img);
  return 0;
}

}  // namespace imagefuzz
