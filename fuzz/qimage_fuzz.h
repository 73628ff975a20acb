// What the image reader fuzz targets share: one QImage decoder run over the
// input with the reporters silenced, then a touch of the decoded buffer so a
// bitmap shorter than it claims shows up under the sanitizers; then the same
// input read again into the same picture, which must give the same result.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//     return imagefuzz::Run<&QImage::DecodeTGA>(data, size, "fuzz.tga");
//   }
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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
  const bool first = (img.*Decode)(data, size, name);
  if (first) Touch(img);
  // Read again into the same picture: a buffer of the same size is kept, and
  // the result must be what the first read gave.
  std::vector<uint8_t> was;
  const int w = img.GetWidth(), h = img.GetHeight();
  if (first && img.GetBytes() <= static_cast<int>(kMaxPixels))
    was.assign(img.GetBuffer(), img.GetBuffer() + img.GetBytes());
  const bool again = (img.*Decode)(data, size, name);
  if (again) Touch(img);
  if (again != first) __builtin_trap();
  if (first && (img.GetWidth() != w || img.GetHeight() != h)) __builtin_trap();
  if (!was.empty() && (static_cast<size_t>(img.GetBytes()) != was.size() ||
                       !std::equal(was.begin(), was.end(), img.GetBuffer())))
    __builtin_trap();
  return 0;
}

}  // namespace imagefuzz
