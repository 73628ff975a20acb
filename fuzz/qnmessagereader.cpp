// Fuzz target: unpacking an arbitrary received message through a
// QNMessageReader, side by side with the message's own getters on a copy of
// the same packet. Both must give the same values and end at the same read
// index, and neither may read outside the message.
//
// Input: byte 0 selects the mode (bit 0 swapped, bit 1 read the time stamp
// on rewind, bit 2 the reader rewinds the message itself), byte 1 the
// number of read operations k (mod 64), the next k bytes the operations,
// and the rest is the packet handed to MakeFrom.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <wirra/qnmessage.h>
#include <wirra/qnmessagereader.h>

#include "fuzz_support.h"

namespace {

void Same(bool same) {
  if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 2 || size > fuzz::kMaxInput) return 0;
  const fuzz::MessageInput in = fuzz::SplitMessageInput(data, size);
  const uint8_t mode = in.mode;
  const size_t k = in.opCount;
  const uint8_t* ops = in.ops;
  const uint8_t* packet = in.packet;
  const int packetLen = int(in.packetLen);

  QNMessage a, b;
  a.MakeFrom(packet, packetLen);
  b.MakeFrom(packet, packetLen);
  if (mode & 1) {
    a.SetSwapped();
    b.SetSwapped();
  }
  const bool stamp = (mode & 2) != 0;
  a.Rewind(stamp);
  std::optional<QNMessageReader> reader;
  if (mode & 4) {
    reader.emplace(b, stamp);
  } else {
    b.Rewind(stamp);
    reader.emplace(b);
  }
  {
    QNMessageReader& r = *reader;
    for (size_t i = 0; i < k; i++) {
      const uint8_t op = ops[i];
      // The high bits scale the counts, also past the end and negative.
      const int n = int(op >> 4) * 37 - 40;
      switch (op % 7) {
        case 0:
          Same(a.GetChar() == r.GetChar());
          break;
        case 1:
          Same(a.GetBool() == r.GetBool());
          break;
        case 2:
          Same(a.GetShort() == r.GetShort());
          break;
        case 3:
          Same(a.GetInt() == r.GetInt());
          break;
        case 4: {
          const int c = n < 0 ? n : n % 600;
          std::vector<float> f(size_t(c > 0 ? c : 1), 7.0f), g(f);
          Same(a.GetFloats(f.data(), c) == r.GetFloats(g.data(), c));
          Same(std::memcmp(f.data(), g.data(), f.size() * sizeof(float)) == 0);
          break;
        }
        case 5: {
          char s[4] = "abc", t[4] = "abc";
          Same(a.GetString(s, sizeof(s)) == r.GetString(t, sizeof(t)));
          Same(std::memcmp(s, t, sizeof(s)) == 0);
          break;
        }
        default: {
          static char s[QNMessage::MAX_LEN + 1], t[QNMessage::MAX_LEN + 1];
          Same(a.GetString(s, sizeof(s)) == r.GetString(t, sizeof(t)));
          Same(std::strcmp(s, t) == 0);
          break;
        }
      }
    }
  }
  reader.reset();
  Same(a.GetReadIndex() == b.GetReadIndex());
  Same(a.GetTime() == b.GetTime());
  if (b.GetReadIndex() < 0 || b.GetReadIndex() > b.GetLength()) std::abort();
  return 0;
}
