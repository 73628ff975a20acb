// QNMessageReader: reads the values of one message in order, as the getters
// of QNMessage do (same checks, same results, same reports), for code that
// unpacks several values in a row (a car state). The read index lives in the
// reader while it reads, where the compiler can keep it in a register:
// through the message itself every value read after a store to the caller's
// variables must load the index and length again. The index goes back into
// the message when the reader ends. Not to be mixed with reads through the
// message while the reader lives.
//
// Called from the thread that owns the message.
#pragma once

#include <cstdint>
#include <cstring>

#include <wirra/qnmessage.h>

class QNMessageReader {
 public:
  // Starts at the message's read index (after Rewind).
  explicit QNMessageReader(QNMessage& m) : msg(m), data(m.data), host(m.HostOrder()) { Back(); }
  ~QNMessageReader() { Hand(); }
  QNMessageReader(const QNMessageReader&) = delete;
  QNMessageReader& operator=(const QNMessageReader&) = delete;

  char GetChar() {
    if (Fits(1)) {
      const char v = char(data[at]);
      Took(1);
      return v;
    }
    Hand();
    const char v = msg.GetCharChecked();
    Back();
    return v;
  }
  bool GetBool() {
    if (Fits(1)) {
      const bool v = data[at] != 0;
      Took(1);
      return v;
    }
    Hand();
    const bool v = msg.GetBoolChecked();
    Back();
    return v;
  }
  uint16_t GetShort() {
    if (host && Fits(2)) {
      uint16_t v;
      std::memcpy(&v, data + at, 2);
      Took(2);
      return v;
    }
    Hand();
    const uint16_t v = msg.GetShortChecked();
    Back();
    return v;
  }
  int32_t GetInt() {
    if (host && Fits(4)) {
      int32_t v;
      std::memcpy(&v, data + at, 4);
      Took(4);
      return v;
    }
    Hand();
    const int32_t v = msg.GetIntChecked();
    Back();
    return v;
  }
  bool GetFloats(float* v, int n) {
    if (v && n > 0 && n <= QNMessage::MAX_LEN / 4 && host && Fits(4 * n)) {
      std::memcpy(v, data + at, size_t(n) * 4);
      Took(4 * n);
      return true;
    }
    Hand();
    const bool ok = msg.GetFloatsChecked(v, n);
    Back();
    return ok;
  }
  // As QNMessage::GetString: copies min(L, size-1) bytes and a terminator,
  // returns L and moves past the whole string.
  int GetString(char* buffer, int size) {
    if (buffer && size > 0 && host && Fits(2)) {
      uint16_t n;
      std::memcpy(&n, data + at, 2);
      const int L = n & 0x7FFF;
      if (Fits(2 + L)) {
        const int k = L < size - 1 ? L : size - 1;
        std::memcpy(buffer, data + at + 2, size_t(k));
        buffer[k] = 0;
        Took(2 + L);
        return L;
      }
    }
    Hand();
    const int L = msg.GetStringChecked(buffer, size);
    Back();
    return L;
  }

 private:
  // The message's own room test (n is never negative here); with a read
  // index outside the message nothing fits, and every read takes the
  // message's checked form.
  bool Fits(int n) const { return left >= n; }
  void Hand() { msg.readIndex = at; }
  void Back() {
    at = msg.readIndex;
    left = at >= 0 && at <= msg.length ? msg.length - at : -1;
  }
  void Took(int n) {
    at += n;
    left -= n;
  }

  QNMessage& msg;
  const uint8_t* data;
  int32_t at;
  int32_t left;  // bytes from at to the end of the message
  bool host;
};
