// Fuzz target: reading typed values out of an arbitrary received message.
//
// Input: byte 0 selects the mode (bit 0 swapped, bit 1 read the time stamp
// on rewind), byte 1 the number of read operations k (mod 64), the next k
// bytes the operations, and the rest is the packet handed to MakeFrom (any
// length, also above 2,000 bytes). Every read must stay inside the message:
// the read index never passes the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <tessel/qstring.h>
#include <wirra/qnmessage.h>

#include "fuzz_support.h"

namespace {

void Check(const QNMessage& m) {
  if (m.GetReadIndex() < 0 || m.GetReadIndex() > m.GetLength() || m.GetLength() > QNMessage::MAX_LEN)
    std::abort();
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
  size_t packetLen = in.packetLen;

  QNMessage m;
  m.MakeFrom(packet, int(packetLen));
  Check(m);
  if (mode & 1) m.SetSwapped();
  m.Rewind((mode & 2) != 0);
  Check(m);

  std::vector<uint8_t> buf(4096);
  for (size_t i = 0; i < k; i++) {
    const uint8_t op = ops[i];
    // The high bits scale the count of the sized reads, also past the end,
    // beyond the data area and negative.
    const int n = int(op >> 4) * 37 - 40;
    switch (op & 0x0F) {
      case 0:
        m.GetChar();
        break;
      case 1:
        m.GetBool();
        break;
      case 2:
        m.GetShort();
        break;
      case 3:
        m.GetInt();
        break;
      case 4:
        m.GetFloat();
        break;
      case 5: {
        int c = n < 0 ? n : n % 1024;
        std::vector<float> f(size_t(c > 0 ? c : 1));
        m.GetFloats(f.data(), c);
        break;
      }
      case 6:
        m.GetChars(buf.data(), n < 0 ? n : n % int(buf.size()));
        break;
      case 7: {
        char small[4];
        m.GetString(small, sizeof(small));
        break;
      }
      case 8:
        m.GetString(reinterpret_cast<char*>(buf.data()), int(buf.size()));
        break;
      case 9: {
        qstring s;
        m.GetString(s);
        break;
      }
      case 10:
        m.GetObject(buf.data(), n < 0 ? n : n % int(buf.size()));
        break;
      case 11:
        m.Rewind(true);
        break;
      case 12: {
        // A clone reads the same as the original from the same place.
        QNMessage* c = m.Clone();
        if (c->GetInt() != m.GetInt()) std::abort();
        delete c;
        break;
      }
      default:
        m.GetString(nullptr, 0);
        break;
    }
    Check(m);
  }
  return 0;
}
