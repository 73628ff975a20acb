/*
 * Packs values into a fixed byte buffer and reads them back. Writers append at length and readers
 * advance readIndex, with the swapped flag choosing the byte order of numbers. Values carry no
 * type marks, so the reader must ask for the same types in the same order as the writer added
 * them. The first four bytes can hold a time stamp, which stays little-endian in either mode and
 * is written in place by SetTime and read by Rewind.
 */
#include <wirra/qnmessage.h>

#include <bit>
#include <cmath>
#include <cstring>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include "qnprivate.h"

namespace {

// Messages are little-endian unless swapped; on a little-endian host an
// unswapped run of floats is copied as it is.
constexpr bool kWireOrderIsHost = std::endian::native == std::endian::little;

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// NaN and the infinities: every exponent bit set.
bool IsNotFinite(uint32_t bits) {
  // Infinity is 0x7F800000 itself and passes the test; the largest finite float, 0x7F7FFFFF, masks
  // to 0x7F000000 and does not.
  return (bits & 0x7F800000u) == 0x7F800000u;
}

}  // namespace

QNMessage::QNMessage() : id(0), length(0), readIndex(0), readEnd(0), timeStamp(0), flags(0) {
  std::memset(data, 0, sizeof(data));
}

QNMessage::~QNMessage() = default;

// Does no bounds check: callers must have made sure that n bytes fit behind length.
bool QNMessage::Put(const void* bytes, int n) {
  std::memcpy(data + length, bytes, size_t(n));
  length += n;
  return true;
}

// Explicit byte order: the wire form does not depend on the host. A swapped
// message holds its numbers big-endian.
void QNMessage::Write16(uint16_t v) {
  // 0x1234 is stored as 34 12, or as 12 34 in a swapped message.
  if (IsSwapped())
    QByteWriter::U16BE(data + length, v);
  else
    QByteWriter::U16LE(data + length, v);
  length += 2;
}

void QNMessage::Write32(uint32_t v) {
  if (IsSwapped())
    QByteWriter::U32BE(data + length, v);
  else
    QByteWriter::U32LE(data + length, v);
  length += 4;
}

uint16_t QNMessage::Read16() {
  const uint8_t* p = data + readIndex;
  readIndex += 2;
  return IsSwapped() ? QByteReader::U16BE(p) : QByteReader::U16LE(p);
}

uint32_t QNMessage::Read32() {
  const uint8_t* p = data + readIndex;
  readIndex += 4;
  return IsSwapped() ? QByteReader::U32BE(p) : QByteReader::U32LE(p);
}

bool QNMessage::AddCharChecked(char v) {
  // A write is accepted only while the new length stays below MAX_LEN: at MAX_LEN - 2 one more
  // byte still fits, giving MAX_LEN - 1. The short and int writers keep the same limit with 3 and
  // 5.
  if (length > MAX_LEN - 2) {
    qnReportMessageError("QNMessage:AddChar() overflow");
    return false;
  }
  data[length++] = uint8_t(v);
  return true;
}

bool QNMessage::AddBoolChecked(bool v) {
  if (length > MAX_LEN - 2) {
    qnReportMessageError("QNMessage:AddBool() overflow");
    return false;
  }
  data[length++] = v ? 1 : 0;
  return true;
}

bool QNMessage::AddShortChecked(int16_t v) {
  if (length > MAX_LEN - 3) {
    qnReportMessageError("QNMessage:AddShort() overflow");
    return false;
  }
  Write16(uint16_t(v));
  return true;
}

bool QNMessage::AddIntChecked(int32_t v) {
  if (length > MAX_LEN - 5) {
    qnReportMessageError("QNMessage:AddInt() overflow");
    return false;
  }
  Write32(uint32_t(v));
  return true;
}

bool QNMessage::AddFloatsChecked(const float* v, int n) {
  if (n <= 0) return n == 0;
  if (!v) {
    qnReportMessageError("QNMessage:AddFloats(n=%d) bad pointer", n);
    return false;
  }
  // The count is tested first so that 4 * n cannot overflow for a huge n.
  const bool fits = n <= MAX_LEN / 4 && length < MAX_LEN - 4 * n;
  if (fits && kWireOrderIsHost && !IsSwapped() && CopyFiniteFloats(length, v, n)) {
    // The wire order is the host's and every value is finite: the run went
    // over as it is.
    length += 4 * n;
    return true;
  }
  // Every NaN or infinity is named first, also when the run then does not
  // fit: the warning points at the sender's bad value either way.
  for (int i = 0; i < n; i++) {
    const uint32_t bits = FloatBits(v[i]);
    if (IsNotFinite(bits))
      qwarn("QNMessage:AddFloats(n=%d); float %d is NaN (%f/%x); setting to 0", n, i, double(v[i]), bits);
  }
  if (!fits) {
    qnReportMessageError("QNMessage:AddFloats(n=%d) overflow", n);
    return false;
  }
  for (int i = 0; i < n; i++) {
    const uint32_t bits = FloatBits(v[i]);
    // Zero bits are 0.0f, so the run keeps its length and the values after a bad one stay in
    // place.
    Write32(IsNotFinite(bits) ? 0u : bits);
  }
  return true;
}

bool QNMessage::AddFloat(float v) {
  return AddFloats(&v, 1);
}

bool QNMessage::AddStringChecked(const char* s) {
  static const char badText[] = "<QNMessage:AddString(badptr)>";
  if (!s) {
    qerr("QNMessage:AddString(%p) bad pointer", static_cast<const void*>(s));
    s = badText;
  }
  size_t len = std::strlen(s);
  if (len + 2 > size_t(MAX_STRING_LEN)) {
    qnReportMessageError("QNMessage:AddString() can't add strings of len>32767");
    len = 1;
  }
  int L = int(len);
  // Counts the two length bytes too and refuses before anything is written, so a failed call
  // leaves no half string behind.
  if (length >= MAX_LEN - 2 - (L + 2)) {
    qnReportMessageError("QNMessage:AddString() overflow");
    return false;
  }
  // The length goes through the same 16-bit writer as every other value, so
  // a swapped message carries a big-endian length and reads back.
  Write16(uint16_t(L));
  return Put(s, L);
}

bool QNMessage::AddString(const qstring& s) {
  if (s.IsWide()) return AddString("<unicodestr-nyi>");
  return AddString(s.cstr());
}

bool QNMessage::AddChars(const void* bytes, int n) {
  if (n <= 0) return n == 0;
  // Subtracting n from MAX_LEN, instead of adding it to length, cannot overflow however large n
  // is.
  if (!bytes || length >= MAX_LEN - n) {
    qnReportMessageError("QNMessage:AddChars() overflow");
    return false;
  }
  return Put(bytes, n);
}

bool QNMessage::AddObject(const void* bytes, int n) {
  if (n <= 0) return n == 0;
  if (!bytes || length >= MAX_LEN - n) {
    qnReportMessageError("QNMessage:AddObject() overflow");
    return false;
  }
  return Put(bytes, n);
}

void QNMessage::MakeFromChecked(const void* bytes, int n) {
  if (n < 0 || (!bytes && n > 0)) {
    qerr("QNMessage:MakeFrom() bad length %d", n);
    n = 0;
  }
  // Exactly MAX_LEN bytes are taken whole; a longer input is cut to MAX_LEN - 1.
  if (n > MAX_LEN) {
    qerr("QNMessage:MakeFrom() length too big; len=%d, max=%d", n, MAX_LEN);
    n = MAX_LEN - 1;
  }
  if (n > 0) std::memcpy(data, bytes, size_t(n));
  length = n;
  // readIndex is left where it was, so a reused message needs a Rewind before it is read.
  readEnd = FastEnd();
}

void QNMessage::SetLength(int n) {
  if (n < 0 || n > MAX_LEN) {
    qerr("QNMessage:SetLength(%d) out of range (0..%d)", n, MAX_LEN);
    n = n < 0 ? 0 : MAX_LEN;
  }
  // Raising the length exposes whatever bytes data already holds there; nothing is cleared.
  length = n;
  readEnd = FastEnd();
}

void QNMessage::RewindChecked(bool readTimeStamp) {
  readEnd = FastEnd();
  readIndex = 0;
  // Without the stamp, reading starts at byte 0; a message too short for it keeps its old
  // timeStamp.
  if (!readTimeStamp) return;
  if (!CanRead(4)) {
    qnReportMessageError("QNMessage:GetInt(); get overflow");
    return;
  }
  // The stamp is written little-endian whatever the swapped flag says, so
  // it is read the same way (a swapped read would give a scrambled time).
  timeStamp = int32_t(QByteReader::U32LE(data));
  readIndex = 4;
}

char QNMessage::GetCharChecked() {
  // Writers move length but not readEnd, so the end is worked out anew before the check.
  readEnd = FastEnd();
  if (!CanRead(1)) {
    qnReportMessageError("QNMessage:GetChar(); get overflow");
    return 0;
  }
  return char(data[readIndex++]);
}

bool QNMessage::GetBoolChecked() {
  readEnd = FastEnd();
  if (!CanRead(1)) {
    qnReportMessageError("QNMessage:GetBool(); get overflow");
    return false;
  }
  return data[readIndex++] != 0;
}

uint16_t QNMessage::GetShortChecked() {
  readEnd = FastEnd();
  if (!CanRead(2)) {
    qnReportMessageError("QNMessage:GetShort(); get overflow");
    return 0;
  }
  return Read16();
}

int32_t QNMessage::GetIntChecked() {
  readEnd = FastEnd();
  if (!CanRead(4)) {
    qnReportMessageError("QNMessage:GetInt(); get overflow");
    return 0;
  }
  return int32_t(Read32());
}

bool QNMessage::GetFloatsChecked(float* v, int n) {
  readEnd = FastEnd();
  if (n < 0 || n > MAX_LEN / 4 || !CanRead(4 * n) || (!v && n > 0)) {
    qnReportMessageError("QNMessage:GetFloats(); get overflow");
    return false;
  }
  if (n == 0) return true;
  if (kWireOrderIsHost && !IsSwapped()) {
    // Bits are handed over unchanged: a NaN that was received is not replaced here as it is on
    // sending.
    std::memcpy(v, data + readIndex, size_t(n) * 4);
    readIndex += 4 * n;
    return true;
  }
  for (int i = 0; i < n; i++) {
    uint32_t bits = Read32();
    std::memcpy(&v[i], &bits, 4);
  }
  return true;
}

float QNMessage::GetFloat() {
  float f = 0.0f;
  if (!GetFloats(&f, 1)) return 0.0f;
  return f;
}

bool QNMessage::GetChars(void* buffer, int n) {
  if (!CanRead(n) || (!buffer && n > 0)) {
    qnReportMessageError("QNMessage:GetChars(); get overflow");
    return false;
  }
  if (n > 0) std::memcpy(buffer, data + readIndex, size_t(n));
  readIndex += n;
  return true;
}

int QNMessage::GetStringChecked(char* buffer, int size) {
  readEnd = FastEnd();
  // The mask drops the top bit, so L lies in 0..32767 and is never negative.
  int L = GetShort() & 0x7FFF;
  if (!CanRead(L)) {
    qnReportMessageError("QNMessage:GetString(); get overflow (len=%d, slen=%d, getIndex=%d)", length, L,
                         int(readIndex));
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  if (buffer && size > 0) {
    // With size 4 and L 10, three characters and a terminator are stored, yet readIndex moves past
    // all 10 and 10 is returned, so a result of size or more tells of a cut.
    int n = L < size - 1 ? L : size - 1;
    std::memcpy(buffer, data + readIndex, size_t(n));
    buffer[n] = 0;
  }
  readIndex += L;
  return L;
}

int QNMessage::GetString(qstring& out) {
  // A string can never be longer than the message, so the data area bounds
  // it well inside the 32,768-byte buffer of the original design.
  char buf[MAX_LEN + 1];
  int L = GetString(buf, int(sizeof(buf)));
  out = buf;
  return L;
}

bool QNMessage::GetObject(void* buffer, int n) {
  if (!CanRead(n) || (!buffer && n > 0)) {
    qnReportMessageError("QNMessage:GetObject(); get overflow (n=%d, len=%d, getIndex=%d)", n, length,
                         int(readIndex));
    return false;
  }
  if (n > 0) std::memcpy(buffer, data + readIndex, size_t(n));
  readIndex += n;
  return true;
}

void QNMessage::SetTime(int32_t t) {
  timeStamp = t;
  // Overwrites bytes 0 to 3 and leaves length alone, so the message must already have set them
  // aside for the stamp.
  QByteWriter::U32LE(data, uint32_t(t));
}

void QNMessage::AddTime(int32_t dt) {
  // The sum is unsigned so that it wraps: 2147483647 plus 1 becomes -2147483648 instead of
  // undefined signed overflow.
  SetTime(int32_t(uint32_t(timeStamp) + uint32_t(dt)));
}

QNMessage* QNMessage::Clone() const {
  QNMessage* m = new QNMessage();
  m->id = id;
  m->address.Copy(address);
  // The whole buffer is copied, not just length bytes; the caller owns the result and must delete
  // it.
  std::memcpy(m->data, data, sizeof(data));
  m->length = length;
  m->readIndex = readIndex;
  m->readEnd = readEnd;
  m->timeStamp = timeStamp;
  m->flags = flags;
  return m;
}
