/*
 * Reads and writes a file through a C stream, or reads it from a block of memory, behind one set
 * of calls. A successful Preload swaps the stream for a block. The line and word readers are built
 * on GetChar and ask IsEOF after each call, while the typed number calls go through the counted
 * Read and Write. One pushed-back character sits in front of either source and is taken first;
 * Seek drops it.
 */
#include <tessel/qfile.h>

#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include "qfilepath.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* CMode(int mode) {
  switch (mode) {
    case QFile::READ:
      return "rb";
    case QFile::WRITE:
      return "wb";
    case QFile::UPDATE:
      return "rb+";
    case QFile::CREATE_UPDATE:
      return "wb+";
    case QFile::READ_TEXT:
      return "r";
    case QFile::APPEND_TEXT:
      return "a";
    case QFile::APPEND_READ_TEXT:
      return "a+";
    case QFile::APPEND:
      return "ab";
    default:
      return nullptr;
  }
}

bool IsWhite(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Longest string field: the length is a signed 16-bit value.
constexpr int kMaxStringField = 32767;

}  // namespace

QFile::QFile(const char* name_, int flags) {
  SetName(name_);
  mode = flags & 0xFF;
  const char* cmode = CMode(mode);
  if (!name_ || !cmode) return;
  std::string path = tessel_detail::ResolveFilePath(name_);
  // The C run time here opens a folder for reading as if it were an empty
  // file; a folder is no file to read.
  if (QIsDirectory(path.c_str())) return;
  fp = std::fopen(path.c_str(), cmode);
  if (!fp) return;
  if (flags & MEMORY) {
    if (mode == READ) {
      Preload(name_);
    } else if (mode == READ_TEXT) {
      qerr("QFile ctor: READ_TEXT and MEMORY flags are incompatible (buggy); turning off MEMORY");
    } else {
      qwarn("QFile:ctor MEMORY req'd for '%s' but incompatible mode given", name_);
    }
  }
}

// The block stays the caller's unless OwnBuffer is called; then the destructor gives it to qfree,
// so it must come from the matching allocator.
QFile::QFile(const char* name_, void* buffer, int size) {
  SetName(name_);
  mode = READ;
  if (buffer && size >= 0) {
    mem = static_cast<uint8_t*>(buffer);
    memSize = size;
  }
}

// Takes over fp_, which the destructor closes. The mode is noted but not checked against the
// stream.
QFile::QFile(const char* name_, FILE* fp_, int flags) {
  SetName(name_);
  mode = flags & 0xFF;
  fp = fp_;
  if (flags & MEMORY) qwarn("QFile: can't use memory mapping with 'fp' takeover");
}

QFile::~QFile() {
  if (mem && (state & ST_OWNS_BUFFER)) qfree(mem);
  if (fp) std::fclose(fp);
}

const char* QFile::ClassName() const {
  return "QFile";
}

// Each early return leaves the stream open, and once the size is known also at its start, so the
// file can still be read as a stream.
void QFile::Preload(const char* name_) {
  if (std::fseek(fp, 0, SEEK_END) != 0) return;
  long size = std::ftell(fp);
  std::rewind(fp);
  // An empty file stays a stream; files beyond what an int can address too.
  if (size <= 0 || size > INT_MAX) return;
  void* buf = qmalloc(static_cast<int>(size));
  if (!buf) {
    qwarn("QFile:ctor; not enough memory to preload file '%s'", name_);
    return;
  }
  if (std::fread(buf, 1, static_cast<size_t>(size), fp) != static_cast<size_t>(size)) {
    // The file changed under us; keep reading it as a stream.
    qfree(buf);
    std::rewind(fp);
    return;
  }
  std::fclose(fp);
  fp = nullptr;
  mem = static_cast<uint8_t*>(buf);
  memSize = static_cast<int>(size);
  memPos = 0;
  state |= ST_OWNS_BUFFER;
}

void QFile::OwnBuffer() {
  if (mem) state |= ST_OWNS_BUFFER;
}

void QFile::SetUnicode(bool wide) {
  if (wide)
    state |= ST_WIDE;
  else
    state &= ~ST_WIDE;
}

// From the start of a 3-byte block, the fourth call returns 255 and sets memPos to 4; just then
// IsEOF turns true, as feof does after a failed read. A real 255 byte looks the same, so callers
// must ask IsEOF instead of comparing with EOF.
int QFile::GetChar() {
  if (state & ST_PUSHED) {
    state &= ~ST_PUSHED;
    return pushed;
  }
  if (mem) {
    if (memPos >= memSize) {
      // One step past the end marks the end; stay there.
      memPos = memSize + 1;
      return 255;
    }
    return mem[memPos++];
  }
  if (fp) return std::fgetc(fp);
  return EOF;
}

void QFile::UnGetChar(int c) {
  pushed = c;
  state |= ST_PUSHED;
}

bool QFile::IsEOF() const {
  if (state & ST_PUSHED) return false;
  if (mem) return memPos > memSize;
  if (fp) return std::feof(fp) != 0;
  return true;
}

// The pushed character goes into the buffer but not into the count returned: asking for 4 bytes
// with one pushed gives 3 when all arrive. ReadBytes makes up for it.
int QFile::Read(void* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  if (state & ST_PUSHED) {
    state &= ~ST_PUSHED;
    *dst++ = static_cast<uint8_t>(pushed);
    --count;
  }
  if (count == 0) return 0;
  if (mem) {
    int left = memSize - memPos;
    // After GetChar has run past the end, memPos is memSize + 1 and left would be -1.
    if (left < 0) left = 0;
    int n = count < left ? count : left;
    if (n > 0) std::memcpy(dst, mem + memPos, static_cast<size_t>(n));
    memPos += n;
    return n;
  }
  if (fp) return static_cast<int>(std::fread(dst, 1, static_cast<size_t>(count), fp));
  return 0;
}

bool QFile::ReadBytes(void* dst, int n) {
  // A pushed-back character counts as the first byte.
  bool pushed_ = (state & ST_PUSHED) != 0;
  // Read clears the pushed flag, so it had to be noted before this call.
  int got = Read(dst, n);
  return got + (pushed_ ? 1 : 0) == n;
}

// A short read stores 0 and returns false, here and in the unsigned 32-bit reader; the signed,
// float and swapped readers rely on that to convert a defined value.
bool QFile::Read(uint16_t* v) {
  uint8_t b[2] = {0, 0};
  bool ok = ReadBytes(b, 2);
  *v = ok ? QByteReader::U16LE(b) : 0;
  return ok;
}

bool QFile::Read(int16_t* v) {
  uint16_t u;
  bool ok = Read(&u);
  *v = static_cast<int16_t>(u);
  return ok;
}

bool QFile::Read(uint32_t* v) {
  uint8_t b[4] = {0, 0, 0, 0};
  bool ok = ReadBytes(b, 4);
  *v = ok ? QByteReader::U32LE(b) : 0;
  return ok;
}

bool QFile::Read(int32_t* v) {
  uint32_t u;
  bool ok = Read(&u);
  *v = static_cast<int32_t>(u);
  return ok;
}

bool QFile::Read(float* v) {
  uint32_t u;
  bool ok = Read(&u);
  // Copies the bits; a cast would convert the integer's value instead.
  std::memcpy(v, &u, sizeof(*v));
  return ok;
}

bool QFile::ReadSwapped(int16_t* v) {
  uint16_t u;
  bool ok = Read(&u);
  *v = static_cast<int16_t>(QSwapShort(u));
  return ok;
}

bool QFile::ReadSwapped(int32_t* v) {
  uint32_t u;
  bool ok = Read(&u);
  *v = static_cast<int32_t>(QSwapLong(u));
  return ok;
}

// The field is a 16-bit length followed by that many bytes. A length that is zero, negative or
// unreadable gives an empty string. The return value is the stored length, even if the file ends
// before the text does.
int QFile::Read(qstring& s) {
  int16_t len = 0;
  if (!Read(&len) || len <= 0) {
    s = "";
    return 0;
  }
  std::vector<char> buf(static_cast<size_t>(len) + 1, 0);
  int got = Read(buf.data(), len);
  if (got < len) buf[static_cast<size_t>(got < 0 ? 0 : got)] = 0;
  s = buf.data();
  return len;
}

// Drops carriage returns and doesn't store the line feed. A line that reaches the limit is
// returned as it is, and the next call goes on with its rest. An empty line and the end of the
// file both give an empty string, so callers must ask IsEOF.
void QFile::GetLine(qstring& s) {
  if (state & ST_WIDE) {
    std::vector<uint16_t> units;
    while (static_cast<int>(units.size()) < MAX_WIDE_LINE) {
      int lo = GetChar();
      if (IsEOF()) break;
      int hi = GetChar();
      if (IsEOF()) break;  // half a unit at the end is dropped
      const uint8_t unit[2] = {static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
      uint16_t u = QByteReader::U16LE(unit);
      if (u == 0x000A) break;
      if (u == 0x000D) continue;
      units.push_back(u);
    }
    units.push_back(0);
    s = units.data();
    return;
  }
  std::string line;
  while (static_cast<int>(line.size()) < MAX_LINE) {
    int c = GetChar();
    if (IsEOF()) break;
    if (c == '\n') break;
    if (c == '\r') continue;
    line += static_cast<char>(c);
  }
  s = line.c_str();
}

// Unlike GetLine, this keeps the line feed and carriage return, so a caller can tell a whole line
// from a piece cut at size - 1 characters.
bool QFile::ReadLine(char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  int n = 0;
  bool any = false;
  while (n < size - 1) {
    int c = GetChar();
    if (IsEOF()) break;
    any = true;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return any;
}

// The buffer must hold maxChars + 1 bytes, for the final zero.
int QFile::GetLineLimited(char* buffer, int maxChars) {
  // Cuts the line at maxChars; the rest of a longer line is skipped.
  int n = 0;
  for (;;) {
    int c = GetChar();
    if (IsEOF() || c == '\n') break;
    if (c == '\r') continue;
    if (n < maxChars) buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = 0;
  return n;
}

void QFile::SkipWhite() {
  for (;;) {
    int c = GetChar();
    if (IsEOF()) return;
    if (!IsWhite(c)) {
      UnGetChar(c);
      return;
    }
  }
}

// Reads one word, or the text between double quotes: "a b" in quotes gives a b and returns 3. A
// negative size sets no practical limit, so the caller must provide the room. At the limit the
// rest stays in the file for the next call.
int QFile::GetString(char* buffer, int size) {
  if (!buffer || size == 0) return 0;
  const long long limit = size < 0 ? 2000000000LL : size - 1;
  long long n = 0;
  SkipWhite();
  int c = GetChar();
  if (IsEOF()) {
    buffer[0] = 0;
    return 0;
  }
  if (c == '"') {
    while (n < limit) {
      c = GetChar();
      if (IsEOF() || c == '"') break;
      buffer[n++] = static_cast<char>(c);
    }
  } else {
    // Put back so that the loop applies the limit to the first character too.
    UnGetChar(c);
    while (n < limit) {
      c = GetChar();
      if (IsEOF()) break;
      if (IsWhite(c)) {
        UnGetChar(c);
        break;
      }
      buffer[n++] = static_cast<char>(c);
    }
  }
  buffer[n] = 0;
  return static_cast<int>(n);
}

int QFile::GetString(qstring& s) {
  char buf[1025];
  int n = GetString(buf, sizeof(buf));
  s = buf;
  return n;
}

// Leaves the position just after the matching line. Lines are compared by their first 255
// characters, so a longer text never matches.
bool QFile::FindLine(const char* text) {
  if (!text) return false;
  char line[256];
  while (!IsEOF()) {
    GetLineLimited(line, 255);
    if (std::strcmp(line, text) == 0) return true;
  }
  return false;
}

// From S_END the sign of offset is ignored: in a block of 100 bytes both 4 and -4 lead to 96. In
// memory the position is held between 0 and memSize, which also ends the end-of-file state.
bool QFile::Seek(int offset, int origin) {
  state &= ~ST_PUSHED;
  if (mem) {
    long long pos;
    if (origin == S_START)
      pos = offset;
    else if (origin == S_END)
      pos = static_cast<long long>(memSize) - (offset < 0 ? -(long long)offset : offset);
    else
      pos = static_cast<long long>(memPos) + offset;
    if (pos < 0) pos = 0;
    if (pos > memSize) pos = memSize;
    memPos = static_cast<int>(pos);
    return true;
  }
  if (!fp) return false;
  if (origin == S_START) return std::fseek(fp, offset, SEEK_SET) == 0;
  if (origin == S_END) return std::fseek(fp, -(offset < 0 ? -(long)offset : (long)offset), SEEK_END) == 0;
  return std::fseek(fp, offset, SEEK_CUR) == 0;
}

int QFile::Tell() const {
  if (mem) return memPos > memSize ? memSize : memPos;
  if (fp) return static_cast<int>(std::ftell(fp));
  return 0;
}

int QFile::Size() {
  if (mem) return memSize;
  if (!fp) return 0;
  long cur = std::ftell(fp);
  std::fseek(fp, 0, SEEK_END);
  long size = std::ftell(fp);
  std::fseek(fp, cur, SEEK_SET);
  return static_cast<int>(size);
}

int QFile::Write(const void* buffer, int count) {
  if (mem || !fp || !buffer || count <= 0) return 0;
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), fp));
}

bool QFile::Write(uint16_t v) {
  uint8_t b[2];
  QByteWriter::U16LE(b, v);
  return Write(static_cast<const void*>(b), 2) == 2;
}

bool QFile::Write(int16_t v) {
  // The cast picks the unsigned overload; without it this method would call itself forever. The
  // bits stay the same, so -2 goes out as 0xFFFE.
  return Write(static_cast<uint16_t>(v));
}

bool QFile::Write(uint32_t v) {
  uint8_t b[4];
  QByteWriter::U32LE(b, v);
  return Write(static_cast<const void*>(b), 4) == 4;
}

bool QFile::Write(int32_t v) {
  return Write(static_cast<uint32_t>(v));
}

bool QFile::Write(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof(u));
  return Write(u);
}

int QFile::Write(const char* text) {
  if (!text) return 0;
  return Write(static_cast<const void*>(text), static_cast<int>(std::strlen(text)));
}

int QFile::WriteText(const qstring& s) {
  return Write(s.cstr());
}

int QFile::WriteString(const qstring& s, bool withLength) {
  const char* text = s.cstr();
  size_t len = std::strlen(text);
  if (!withLength) return Write(text);
  // Read takes the length as a signed 16-bit value, so a longer text could not be read back;
  // nothing is written for it.
  if (len > static_cast<size_t>(kMaxStringField)) {
    qwarn("QFile:WriteString(); string of %d characters too long (max %d)", static_cast<int>(len),
          kMaxStringField);
    return 0;
  }
  if (!Write(static_cast<int16_t>(len))) return 0;
  // The result counts the length field too: "abc" gives 5.
  return 2 + Write(static_cast<const void*>(text), static_cast<int>(len));
}

int QFile::WriteAt(int offset, const void* buffer, int count) {
  if (mem || !fp) return 0;
  long cur = std::ftell(fp);
  if (std::fseek(fp, offset, SEEK_SET) != 0) return 0;
  int n = Write(buffer, count);
  std::fseek(fp, cur, SEEK_SET);
  return n;
}

bool QFile::PutChar(int c) {
  if (mem) {
    qwarn("QFile:PutChar() not supported for memory files");
    return false;
  }
  if (!fp) return false;
  return std::fputc(c, fp) != EOF;
}

void QFile::Flush() {
  if (fp) std::fflush(fp);
}

int QFile::WriteLengthSlot() {
  if (mem || !fp) return 0;
  int pos = static_cast<int>(std::ftell(fp));
  Write(static_cast<int32_t>(0));
  return pos;
}

// The distance runs from the slot's own start: a slot at 100 followed by 20 bytes of data ends at
// 124 and gets 24.
void QFile::FillLengthSlot(int slot) {
  if (mem || !fp) return;
  int cur = static_cast<int>(std::ftell(fp));
  uint32_t dist = static_cast<uint32_t>(cur - slot);
  uint8_t b[4];
  QByteWriter::U32LE(b, dist);
  WriteAt(slot, b, 4);
}
