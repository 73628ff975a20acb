// Helpers of the .anim fuzz targets: the writers' output captured in memory
// so a target can read back what it saved.
#pragma once

#include <tessel/qfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace fuzz {

// Runs save with a QFile writing into memory and returns the bytes.
inline std::vector<uint8_t> SaveToMemory(const std::function<void(QFile*)>& save) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&buf, &len);
  if (!fp) std::abort();
  {
    QFile out("fuzz-out.anim", fp, QFile::WRITE);
    save(&out);
  }  // the QFile closes the stream, which fixes buf and len
  std::vector<uint8_t> bytes(buf, buf + len);
  std::free(buf);
  return bytes;
}

// A read-only memory file over a copy of the bytes (the copy lives in the
// returned holder, one byte larger so it is never empty).
struct MemoryFile {
  MemoryFile(const uint8_t* data, size_t size) : bytes(size + 1, 0) {
    if (size) std::memcpy(bytes.data(), data, size);
    file = std::make_unique<QFile>("fuzz.anim", bytes.data(), int(size));
  }
  std::vector<uint8_t> bytes;
  std::unique_ptr<QFile> file;
};

}  // namespace fuzz
