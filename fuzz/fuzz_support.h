// Helpers shared by the fuzz targets.
#pragma once

#include <tessel/qdebug.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Inputs larger than this are skipped: the readers' limits are far below it,
// and huge inputs only slow the fuzzer down.
constexpr size_t kMaxInput = size_t(1) << 22;

// Reports of damaged input come by the thousand: keep them off the console
// and out of the program log. Call at the top of LLVMFuzzerTestOneInput; the
// hooks are installed on the first call only.
inline void Quiet() {
  static const bool done = [] {
    auto drop = [](const char*) {};
    qerr_sethook(drop);
    qwarn_sethook(drop);
    qdbg_sethook(drop);
    qmsg_sethook(drop);
    qlog_setmask(0);
    return true;
  }();
  (void)done;
}

// Inputs of the message targets: byte 0 a mode, byte 1 the number of read
// operations (mod 64, at most what the input holds), those operations, and
// the rest the packet.
struct MessageInput {
  uint8_t mode = 0;
  const uint8_t* ops = nullptr;
  size_t opCount = 0;
  const uint8_t* packet = nullptr;
  size_t packetLen = 0;
};
inline MessageInput SplitMessageInput(const uint8_t* data, size_t size) {
  MessageInput in;
  in.mode = data[0];
  in.opCount = data[1] % 64;
  if (size < 2 + in.opCount) in.opCount = size - 2;
  in.ops = data + 2;
  in.packet = data + 2 + in.opCount;
  in.packetLen = size - 2 - in.opCount;
  return in;
}

// Inputs of several files: each part but the last is a 16-bit
// little-endian length and that many bytes (cut short at the end of the
// input); the last part is whatever follows. Always gives `count` parts.
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, int count) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (int i = 0; i + 1 < count; i++) {
    size_t n = at + 2 <= size ? size_t(data[at] | data[at + 1] << 8) : 0;
    at = at + 2 <= size ? at + 2 : size;
    if (n > size - at) n = size - at;
    parts.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  parts.emplace_back(reinterpret_cast<const char*>(data + at), size - at);
  return parts;
}

}  // namespace fuzz
