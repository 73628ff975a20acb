// QNMessage: the one packet type of the network layer. A fixed 2,000-byte
// data area filled with typed values in order and read back in the same
// order. Bytes 0..3 carry the sender's time stamp (ms of network time,
// little-endian) when the message was reset with a reserved stamp.
//
// Wire form: the first GetLength() bytes of the data area, untagged values,
// little-endian unless the swapped flag is set (big-endian peers), in which
// case 16- and 32-bit values, floats and string lengths are byte-reversed.
//
// Every read checks that the value lies inside the length; a read past the
// end returns 0 (false, empty text) with a report and never touches bytes
// beyond the message.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include <wirra/qnaddress.h>

class qstring;

// Aligned to 2,048 bytes, so that the data area (at offset 48) never
// straddles a 4 KB page: values written or read across a page boundary cost
// half as long again, and a message on the stack or the heap otherwise
// crossed one or not by chance.
class alignas(2048) QNMessage {
 public:
  static constexpr int MAX_LEN = 2000;          // bytes of the data area
  static constexpr int MAX_STRING_LEN = 32767;  // longest text AddString takes (length + 2)
  static constexpr int STRING_BUFFER = 32768;   // GetString(qstring&) goes through this many bytes

  enum Flags : uint8_t {
    FLAG_RELIABLE = 0x1,  // ENet delivers the message reliably
    FLAG_SWAPPED = 0x2,   // multi-byte values byte-reversed (big-endian peer)
  };

  QNMessage();
  virtual ~QNMessage();
  QNMessage(const QNMessage&) = delete;
  QNMessage& operator=(const QNMessage&) = delete;

  // Building. Each Add returns false (and adds nothing) when the value does
  // not fit; the failure is reported.
  void Reset(bool reserveTimeStamp) {
    length = 0;
    readEnd = 0;
    flags = 0;
    if (reserveTimeStamp) {
      std::memset(data, 0, 4);
      length = 4;
    }
  }
  void SetReliable() { flags |= FLAG_RELIABLE; }
  bool IsReliable() const { return (flags & FLAG_RELIABLE) != 0; }
  void SetSwapped() {
    flags |= FLAG_SWAPPED;
    readEnd = 0;
  }
  bool IsSwapped() const { return (flags & FLAG_SWAPPED) != 0; }

  // The common case of each value is written here, in the caller; the
  // others (no room, a swapped message, a bad argument) take the checked
  // path in the source file. The bytes are written to &data[length], an
  // element of the data area, not data + length: the compiler then knows
  // they cannot change the length or the flags, and a row of inlined Adds
  // keeps both in registers instead of loading them again after every
  // value.
  bool AddChar(char v) {
    if (length > MAX_LEN - 2) return AddCharChecked(v);
    data[length++] = uint8_t(v);
    return true;
  }
  bool AddBool(bool v) {
    if (length > MAX_LEN - 2) return AddBoolChecked(v);
    data[length++] = v ? 1 : 0;
    return true;
  }
  bool AddShort(int16_t v) {
    if (!HostOrder() || length > MAX_LEN - 3) return AddShortChecked(v);
    std::memcpy(&data[length], &v, 2);
    length += 2;
    return true;
  }
  bool AddInt(int32_t v) {
    if (!HostOrder() || length > MAX_LEN - 5) return AddIntChecked(v);
    std::memcpy(&data[length], &v, 4);
    length += 4;
    return true;
  }
  // NaN and infinities go out as 0 (with a warning); the caller's array is
  // only read, never changed.
  bool AddFloats(const float* v, int n) {
    if (n > 0 && v && HostOrder() && n <= MAX_LEN / 4 && length < MAX_LEN - 4 * n &&
        CopyFiniteFloats(length, v, n)) {
      length += 4 * n;
      return true;
    }
    return AddFloatsChecked(v, n);
  }
  bool AddFloat(float v);
  bool AddString(const char* s) {
    if (s && HostOrder()) {
      const size_t len = std::strlen(s);
      if (len + 2 <= size_t(MAX_STRING_LEN) && length < MAX_LEN - 4 - int(len)) {
        const uint16_t n = uint16_t(len);
        std::memcpy(&data[length], &n, 2);
        std::memcpy(&data[length + 2], s, len);
        length += 2 + int(len);
        return true;
      }
    }
    return AddStringChecked(s);
  }
  bool AddString(const qstring& s);
  bool AddChars(const void* bytes, int n);
  bool AddObject(const void* bytes, int n);

  // Replaces the data with a received packet. More than 2,000 bytes is an
  // error and keeps 1,999 of them. The read index is not touched.
  void MakeFrom(const void* bytes, int n) {
    if (n <= 0 || n > MAX_LEN || !bytes) return MakeFromChecked(bytes, n);
    std::memcpy(data, bytes, size_t(n));
    length = n;
    readEnd = FastEnd();
  }
  // Sets the length (clamped to 0..2,000, out-of-range values reported).
  void SetLength(int n);
  int GetLength() const { return length; }
  static int GetMaxLength() { return MAX_LEN; }

  // Reading. The common case of each getter (an unswapped message on a
  // little-endian host, the value inside the length) is read here against
  // readEnd alone; the rest takes the checked path in the source file.
  void Rewind(bool readTimeStamp) {
    if (!readTimeStamp || length < 4) return RewindChecked(readTimeStamp);
    uint32_t t;
    std::memcpy(&t, data, 4);
    if constexpr (std::endian::native == std::endian::big) t = __builtin_bswap32(t);
    timeStamp = int32_t(t);
    readIndex = 4;
  }
  char GetChar() { return readIndex < readEnd ? char(data[readIndex++]) : GetCharChecked(); }
  bool GetBool() { return readIndex < readEnd ? data[readIndex++] != 0 : GetBoolChecked(); }
  uint16_t GetShort() {
    if (readIndex > readEnd - 2) return GetShortChecked();
    uint16_t v;
    std::memcpy(&v, data + readIndex, 2);
    readIndex += 2;
    return v;
  }
  int32_t GetInt() {
    if (readIndex > readEnd - 4) return GetIntChecked();
    int32_t v;
    std::memcpy(&v, data + readIndex, 4);
    readIndex += 4;
    return v;
  }
  bool GetFloats(float* v, int n) {
    if (!v || n <= 0 || n > MAX_LEN / 4 || readIndex > readEnd - 4 * n) return GetFloatsChecked(v, n);
    CopyFloats(v, data + readIndex, n);
    readIndex += 4 * n;
    return true;
  }
  float GetFloat();
  bool GetChars(void* buffer, int n);
  // Copies min(L, size-1) bytes and a terminator; returns L and moves past
  // the whole string. Past the end: empty text, 0.
  int GetString(char* buffer, int size) {
    if (buffer && size > 0 && readIndex <= readEnd - 2) {
      uint16_t n;
      std::memcpy(&n, data + readIndex, 2);
      const int64_t L = n & 0x7FFF;
      const int64_t next = readIndex + 2 + L;
      const int64_t k = L < size - 1 ? L : size - 1;
      // Longer texts take the checked path, which copies them with memcpy.
      // The index is stored after the copy from a register: stored before,
      // the next getter would have to load it again past the copy's bytes.
      if (next <= readEnd && k <= SHORT_TEXT) {
        CopyShortText(buffer, data + readIndex + 2, size_t(k));
        readIndex = next;
        return int(L);
      }
    }
    return GetStringChecked(buffer, size);
  }
  int GetString(qstring& out);
  // Copies n raw bytes; past the end nothing is copied, the read index stays
  // and false is returned (network input decides n's validity).
  bool GetObject(void* buffer, int n);
  int GetReadIndex() const { return int(readIndex); }

  // Time stamp: written into bytes 0..3, little-endian, never swapped.
  void SetTime(int32_t t);
  void AddTime(int32_t dt);
  int32_t GetTime() const { return timeStamp; }

  // A new message with the same id, address, data, length, read index, time
  // stamp and flags; the caller owns it.
  QNMessage* Clone() const;

  int GetID() const { return id; }
  void SetID(int v) { id = v; }
  const uint8_t* GetData() const { return data; }
  uint8_t* GetDataWritable() { return data; }
  QNAddress* GetAddress() { return &address; }
  const QNAddress* GetAddress() const { return &address; }
  uint8_t GetFlags() const { return flags; }

 private:
  friend class QNMessageReader;
  bool Put(const void* bytes, int n);
  // Unswapped messages on a little-endian host: values as they are in memory.
  bool HostOrder() const { return std::endian::native == std::endian::little && !IsSwapped(); }
  static constexpr int SHORT_TEXT = 31;  // longest text GetString copies in the header

  // Copies k bytes (k <= SHORT_TEXT) and a terminator behind them in at most
  // two moves of one size, overlapping in the middle; the second is the last
  // bytes of the text shifted down by one, so that the terminator comes in
  // with them (little-endian: only the fast paths of GetString and of the
  // reader, which need a little-endian host, call it). Reads only s[0..k).
  // No loop and no call: the caller's common case needs no registers kept
  // across a call.
  static void CopyShortText(char* d, const uint8_t* s, size_t k) {
    if (k >= 8) {
      if (k >= 16) {
        typedef uint8_t Bytes16 __attribute__((vector_size(16)));
        Bytes16 a, b;
        std::memcpy(&a, s, 16);
        std::memcpy(&b, s + k - 16, 16);
        b = __builtin_shufflevector(b, Bytes16{}, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
        std::memcpy(d, &a, 16);
        std::memcpy(d + k - 15, &b, 16);
      } else {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + k - 8, 8);
        b >>= 8;
        std::memcpy(d, &a, 8);
        std::memcpy(d + k - 7, &b, 8);
      }
    } else if (k >= 4) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + k - 4, 4);
      b >>= 8;
      std::memcpy(d, &a, 4);
      std::memcpy(d + k - 3, &b, 4);
    } else if (k >= 2) {
      uint16_t a, b;
      std::memcpy(&a, s, 2);
      std::memcpy(&b, s + k - 2, 2);
      b = uint16_t(b >> 8);
      std::memcpy(d, &a, 2);
      std::memcpy(d + k - 1, &b, 2);
    } else if (k == 1) {
      const uint16_t a = s[0];  // the byte and the terminator
      std::memcpy(d, &a, 2);
    } else {
      d[0] = 0;
    }
  }
  // What readEnd is set to when it is brought up to date.
  int FastEnd() const { return HostOrder() ? length : 0; }
  // Copies n floats with stores of the type float (four at a time), which
  // the compiler knows cannot change the message's 64-bit read state: the
  // caller's next getter then keeps it in a register. A byte copy (memcpy)
  // could write anywhere, and the next getter would have to load the read
  // index again from the store just made.
  typedef float Floats4 __attribute__((vector_size(16), aligned(4)));
  static void CopyFloats(float* d, const uint8_t* s, int n) {
    int i = 0;
#pragma GCC unroll 8
    for (; i + 4 <= n; i += 4) {
      Floats4 x;
      std::memcpy(&x, s + 4 * i, 16);
      *reinterpret_cast<Floats4*>(d + i) = x;
    }
    for (; i < n; i++) {
      float x;
      std::memcpy(&x, s + 4 * i, 4);
      d[i] = x;
    }
  }
  // Copies n floats as they are into the data from byte at on, two at a
  // time; false when one of them is not finite (the bytes there are then
  // to be written again). An exponent with every bit set is the one that
  // carries into the sign bit when its lowest bit is added, and the two
  // halves of a word cannot carry into each other. Written to elements of
  // the data area, as the Adds write (the length and flags stay in
  // registers).
  bool CopyFiniteFloats(int at, const float* v, int n) {
    constexpr uint64_t kExponents = 0x7F8000007F800000ull;
    constexpr uint64_t kExponentOne = 0x0080000000800000ull;
    constexpr uint64_t kSigns = 0x8000000080000000ull;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(v);
    uint64_t carries = 0;
    int i = 0;
#pragma GCC unroll 16
    for (; i + 2 <= n; i += 2) {
      uint64_t w;
      std::memcpy(&w, s + 4 * i, 8);
      std::memcpy(&data[at + 4 * i], &w, 8);
      carries |= (w & kExponents) + kExponentOne;
    }
    if (i < n) {
      uint32_t w;
      std::memcpy(&w, s + 4 * i, 4);
      std::memcpy(&data[at + 4 * i], &w, 4);
      carries |= (w & 0x7F800000u) + 0x00800000u;
    }
    return (carries & kSigns) == 0;
  }
  // The full forms of the values written and read in the header. Marked
  // cold, so that the callers' common case runs straight on and these calls
  // sit out of its way.
  [[gnu::cold]] bool AddCharChecked(char v);
  [[gnu::cold]] bool AddBoolChecked(bool v);
  [[gnu::cold]] bool AddShortChecked(int16_t v);
  [[gnu::cold]] bool AddIntChecked(int32_t v);
  [[gnu::cold]] bool AddFloatsChecked(const float* v, int n);
  [[gnu::cold]] bool AddStringChecked(const char* s);
  [[gnu::cold]] void RewindChecked(bool readTimeStamp);
  [[gnu::cold]] char GetCharChecked();
  [[gnu::cold]] bool GetBoolChecked();
  [[gnu::cold]] uint16_t GetShortChecked();
  [[gnu::cold]] int32_t GetIntChecked();
  [[gnu::cold]] bool GetFloatsChecked(float* v, int n);
  [[gnu::cold]] int GetStringChecked(char* buffer, int size);
  [[gnu::cold]] void MakeFromChecked(const void* bytes, int n);
  // The read index is never negative (it starts at 0 and only moves on by
  // values that were in the message).
  bool CanRead(int n) const {
    return n >= 0 && readIndex <= int64_t(length) - n;
  }
  uint16_t Read16();
  uint32_t Read32();
  void Write16(uint16_t v);
  void Write32(uint32_t v);

  // The fields every message touches first, the data right behind them: a
  // short message lies in as few cache lines as it can.
  int32_t id;
  int32_t length;
  // The read state is 64 bits wide: a caller's stores of its int, short,
  // bool and float values cannot change it (they are other types), so a row
  // of inlined getters keeps it in a register instead of loading it again
  // from the store just made. readEnd is the end of what the getters in
  // the header read without further checks: the length for an unswapped
  // message on a little-endian host when it was last brought up to date, 0
  // otherwise; never more than the length. Whatever shortens the message
  // or swaps it lowers it; the checked getters bring it up to date (so a
  // message that has grown since reads on through the header again).
  int64_t readIndex;
  int64_t readEnd;
  int32_t timeStamp;
  uint8_t flags;
  alignas(16) uint8_t data[MAX_LEN];
  QNAddress address;
};
