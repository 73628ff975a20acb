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

#include <cstdint>

#include <wirra/qnaddress.h>

class qstring;

class QNMessage {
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
  void Reset(bool reserveTimeStamp);
  void SetReliable() { flags |= FLAG_RELIABLE; }
  bool IsReliable() const { return (flags & FLAG_RELIABLE) != 0; }
  void SetSwapped() { flags |= FLAG_SWAPPED; }
  bool IsSwapped() const { return (flags & FLAG_SWAPPED) != 0; }

  bool AddChar(char v);
  bool AddBool(bool v);
  bool AddShort(int16_t v);
  bool AddInt(int32_t v);
  // NaN and infinities go out as 0 (with a warning); the caller's array is
  // only read, never changed.
  bool AddFloats(const float* v, int n);
  bool AddFloat(float v);
  bool AddString(const char* s);
  bool AddString(const qstring& s);
  bool AddChars(const void* bytes, int n);
  bool AddObject(const void* bytes, int n);

  // Replaces the data with a received packet. More than 2,000 bytes is an
  // error and keeps 1,999 of them. The read index is not touched.
  void MakeFrom(const void* bytes, int n);
  // Sets the length (clamped to 0..2,000, out-of-range values reported).
  void SetLength(int n);
  int GetLength() const { return length; }
  static int GetMaxLength() { return MAX_LEN; }

  // Reading.
  void Rewind(bool readTimeStamp);
  char GetChar();
  bool GetBool();
  uint16_t GetShort();
  int32_t GetInt();
  bool GetFloats(float* v, int n);
  float GetFloat();
  bool GetChars(void* buffer, int n);
  // Copies min(L, size-1) bytes and a terminator; returns L and moves past
  // the whole string. Past the end: empty text, 0.
  int GetString(char* buffer, int size);
  int GetString(qstring& out);
  // Copies n raw bytes; past the end nothing is copied, the read index stays
  // and false is returned (network input decides n's validity).
  bool GetObject(void* buffer, int n);
  int GetReadIndex() const { return readIndex; }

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
  bool Put(const void* bytes, int n);
  bool CanRead(int n) const { return n >= 0 && readIndex >= 0 && readIndex <= length - n; }
  uint16_t Read16();
  uint32_t Read32();
  void Write16(uint16_t v);
  void Write32(uint32_t v);

  int32_t id;
  uint8_t data[MAX_LEN];
  int32_t length;
  int32_t readIndex;
  int32_t timeStamp;
  uint8_t flags;
  QNAddress address;
};
