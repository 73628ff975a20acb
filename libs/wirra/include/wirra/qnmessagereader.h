// QNMessageReader: reads the values of one message in order, as the getters
// of QNMessage do (same checks, same results, same reports), for code that
// unpacks several values in a row (a car state). The read index lives in the
// reader while it reads, where the compiler can keep it in a register and
// stores it once: through the message itself every value stores the index
// into the message, and a value read after the caller stored a char or text
// must load it again. The index goes back into the message when the reader
// ends. Not to be mixed with reads through the message while the reader
// lives.
//
// The reader has two states. Reading fast, it checks and copies each value
// itself; that is the common case: an unswapped message on a little-endian
// host whose values are all there. The first value it cannot read that way
// (past the end, a bad argument), a swapped message or a read index outside
// the message hands the index back, and from then on every value is read
// through the message's own getters: the same results and reports, and no
// state to carry back. Because the reader never returns to the fast
// state, the compiler can lay out the fast reads of a caller's sequence as
// one straight line (with constant offsets where the start is known).
//
// Called from the thread that owns the message.
#pragma once

#include <cstdint>
#include <cstring>

#include <wirra/qnmessage.h>

class QNMessageReader {
 public:
  // Starts at the message's read index (after Rewind).
  explicit QNMessageReader(QNMessage& m) : msg(m), at(m.readIndex), end(m.length) {
    fast = m.HostOrder() && at >= 0 && at <= end;
  }
  // Rewinds the message as m.Rewind(readTimeStamp) does (the time stamp,
  // and the report of a message too short for one, included) and starts
  // there.
  QNMessageReader(QNMessage& m, bool readTimeStamp) : msg(m), at(0), end(m.length), fast(false) {
    if (!m.HostOrder()) [[unlikely]] {
      m.Rewind(readTimeStamp);
    } else if (!readTimeStamp) {
      m.readIndex = 0;
      fast = end >= 0;
    } else if (end >= 4) [[likely]] {
      // As Rewind: the stamp is little-endian, the host's order here.
      int32_t t;
      std::memcpy(&t, m.data, 4);
      m.timeStamp = t;
      at = 4;
      fast = true;
    } else {
      m.Rewind(true);
    }
  }
  ~QNMessageReader() {
    if (fast) msg.readIndex = at;
  }
  QNMessageReader(const QNMessageReader&) = delete;
  QNMessageReader& operator=(const QNMessageReader&) = delete;

  char GetChar() {
    if (fast && at + 1 <= end) [[likely]] {
      const char v = char(msg.data[at]);
      at += 1;
      return v;
    }
    Slow();
    return msg.GetChar();
  }
  bool GetBool() {
    if (fast && at + 1 <= end) [[likely]] {
      const bool v = msg.data[at] != 0;
      at += 1;
      return v;
    }
    Slow();
    return msg.GetBool();
  }
  uint16_t GetShort() {
    if (fast && at + 2 <= end) [[likely]] {
      uint16_t v;
      std::memcpy(&v, msg.data + at, 2);
      at += 2;
      return v;
    }
    Slow();
    return msg.GetShort();
  }
  int32_t GetInt() {
    if (fast && at + 4 <= end) [[likely]] {
      int32_t v;
      std::memcpy(&v, msg.data + at, 4);
      at += 4;
      return v;
    }
    Slow();
    return msg.GetInt();
  }
  bool GetFloats(float* v, int n) {
    if (fast && v && n > 0 && n <= QNMessage::MAX_LEN / 4 && at + 4 * int64_t(n) <= end) [[likely]] {
      std::memcpy(v, msg.data + at, size_t(n) * 4);
      at += 4 * int64_t(n);
      return true;
    }
    Slow();
    return msg.GetFloats(v, n);
  }
  // As QNMessage::GetString: copies min(L, size-1) bytes and a terminator,
  // returns L and moves past the whole string.
  int GetString(char* buffer, int size) {
    if (fast && buffer && size > 0 && at + 2 <= end) [[likely]] {
      uint16_t n;
      std::memcpy(&n, msg.data + at, 2);
      const size_t L = n & 0x7FFFu;
      const int64_t next = at + 2 + int64_t(L);
      const size_t k = L < size_t(size - 1) ? L : size_t(size - 1);
      // Longer texts go through the message, which copies them with memcpy.
      if (next <= end && k <= size_t(QNMessage::SHORT_TEXT)) [[likely]] {
        // The terminator comes in with the text's last bytes.
        QNMessage::CopyShortText(buffer, msg.data + at + 2, k);
        at = next;
        return int(L);
      }
    }
    Slow();
    return msg.GetString(buffer, size);
  }

 private:
  // Leaves the fast state for good: the message holds the read index from
  // here on.
  void Slow() {
    if (fast) msg.readIndex = at;
    fast = false;
  }

  QNMessage& msg;
  // 64 bits wide: the index addresses the data without a widening step, and
  // at + n (n below 40,000) cannot overflow.
  int64_t at;
  int64_t end;  // the message's length
  bool fast;
};
