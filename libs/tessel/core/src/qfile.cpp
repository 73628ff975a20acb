/*
 * Gives one reading interface over either a C stream or a memory buffer, and writing over streams
 * only. When mem_ is set, reads and seeks use it in preference to fp_. Text readers are built on
 * GetChar and share a single pushed-back character, which Read also consumes and Seek discards.
 * The end is known only after a read has gone past it, so the readers call GetChar first and IsEOF
 * next. Typed values are stored low byte first whatever the host's byte order.
 */
#include <tessel/qfile.h>

#include <tessel/qalloc.h>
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
    // An unknown mode yields null, which makes the constructor leave the file unopened.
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

QFile::QFile(const char* name, int flags) {
  SetName(name);
  // The low 8 bits select the open mode; MEMORY is tested separately on the full flags.
  mode_ = flags & 0xFF;
  const char* cmode = CMode(mode_);
  if (!name || !cmode) return;
  std::string path = tessel_detail::ResolveFilePath(name);
  // The C run time here opens a folder for reading as if it were an empty
  // file; a folder is no file to read.
  if (QIsDirectory(path.c_str())) return;
  fp_ = std::fopen(path.c_str(), cmode);
  if (!fp_) return;
  if (flags & MEMORY) {
    if (mode_ == READ) {
      Preload(name);
    } else if (mode_ == READ_TEXT) {
      qerr("QFile ctor: READ_TEXT and MEMORY flags are incompatible (buggy); turning off MEMORY");
    } else {
      qwarn("QFile:ctor MEMORY req'd for '%s' but incompatible mode given", name);
    }
  }
}

// The buffer stays the caller's and must outlive this object, unless OwnBuffer is called. In that
// case the destructor releases it with qfree, so it must come from the matching allocator.
QFile::QFile(const char* name, void* buffer, int size) {
  SetName(name);
  mode_ = READ;
  if (buffer && size >= 0) {
    mem_ = static_cast<uint8_t*>(buffer);
    mem_size_ = size;
  }
}

// Takes over fp: the destructor closes it, so the caller must not.
QFile::QFile(const char* name, FILE* fp, int flags) {
  SetName(name);
  mode_ = flags & 0xFF;
  fp_ = fp;
  if (flags & MEMORY) qwarn("QFile: can't use memory mapping with 'fp' takeover");
}

QFile::~QFile() {
  if (mem_ && (state_ & ST_OWNS_BUFFER)) qfree(mem_);
  if (fp_) std::fclose(fp_);
}

const char* QFile::ClassName() const {
  return "QFile";
}

void QFile::Preload(const char* name) {
  if (std::fseek(fp_, 0, SEEK_END) != 0) return;
  long size = std::ftell(fp_);
  // Rewinding before the size check matters, because an early return leaves the stream in use and
  // it must start at the first byte.
  std::rewind(fp_);
  // An empty file stays a stream; files beyond what an int can address too.
  if (size <= 0 || size > INT_MAX) return;
  void* buf = qmalloc(static_cast<int>(size));
  if (!buf) {
    qwarn("QFile:ctor; not enough memory to preload file '%s'", name);
    return;
  }
  if (std::fread(buf, 1, static_cast<size_t>(size), fp_) != static_cast<size_t>(size)) {
    // The file changed under us; keep reading it as a stream.
    qfree(buf);
    std::rewind(fp_);
    return;
  }
  // The stream is given up only after the whole file has been read, so every earlier exit still
  // leaves a working stream.
  std::fclose(fp_);
  fp_ = nullptr;
  mem_ = static_cast<uint8_t*>(buf);
  mem_size_ = static_cast<int>(size);
  mem_pos_ = 0;
  state_ |= ST_OWNS_BUFFER;
}

void QFile::OwnBuffer() {
  if (mem_) state_ |= ST_OWNS_BUFFER;
}

void QFile::SetUnicode(bool wide) {
  if (wide)
    state_ |= ST_WIDE;
  else
    state_ &= ~ST_WIDE;
}

int QFile::GetChar() {
  if (state_ & ST_PUSHED) {
    state_ &= ~ST_PUSHED;
    return pushed_;
  }
  if (mem_) {
    // The position has three stages. In a 3-byte buffer the third GetChar leaves it at 3, which is
    // not yet the end; a fourth moves it to 4, and IsEOF turns true. The 255 returned here is also
    // a legal byte value, so only IsEOF tells them apart.
    if (mem_pos_ >= mem_size_) {
      // One step past the end marks the end; stay there.
      mem_pos_ = mem_size_ + 1;
      return 255;
    }
    return mem_[mem_pos_++];
  }
  if (fp_) return std::fgetc(fp_);
  return EOF;
}

// Holds one character only; a second call before the next read replaces the first.
void QFile::UnGetChar(int c) {
  pushed_ = c;
  state_ |= ST_PUSHED;
}

bool QFile::IsEOF() const {
  // A pushed-back character is still to be read, so the end has not been reached even if the
  // source is exhausted.
  if (state_ & ST_PUSHED) return false;
  if (mem_) return mem_pos_ > mem_size_;
  if (fp_) return std::feof(fp_) != 0;
  return true;
}

int QFile::Read(void* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  if (state_ & ST_PUSHED) {
    state_ &= ~ST_PUSHED;
    *dst++ = static_cast<uint8_t>(pushed_);
    --count;
  }
  if (count == 0) return 0;
  if (mem_) {
    // After GetChar has marked the end, the position is one past the size and this difference is
    // -1, hence the clamp to 0.
    int left = mem_size_ - mem_pos_;
    if (left < 0) left = 0;
    int n = count < left ? count : left;
    if (n > 0) std::memcpy(dst, mem_ + mem_pos_, static_cast<size_t>(n));
    mem_pos_ += n;
    return n;
  }
  if (fp_) return static_cast<int>(std::fread(dst, 1, static_cast<size_t>(count), fp_));
  return 0;
}

// Succeeds only if all n bytes arrive. The flag has to be sampled before Read, which clears it and
// leaves the pushed-back byte out of its count.
bool QFile::ReadBytes(void* dst, int n) {
  // A pushed-back character counts as the first byte.
  bool pushed = (state_ & ST_PUSHED) != 0;
  int got = Read(dst, n);
  return got + (pushed ? 1 : 0) == n;
}

bool QFile::Read(uint16_t* v) {
  uint8_t b[2] = {0, 0};
  bool ok = ReadBytes(b, 2);
  *v = ok ? static_cast<uint16_t>(b[0] | (b[1] << 8)) : 0;
  return ok;
}

bool QFile::Read(int16_t* v) {
  uint16_t u;
  // u is set even on failure, as the unsigned overload stores 0 then; the signed and float readers
  // rely on this.
  bool ok = Read(&u);
  *v = static_cast<int16_t>(u);
  return ok;
}

bool QFile::Read(uint32_t* v) {
  uint8_t b[4] = {0, 0, 0, 0};
  bool ok = ReadBytes(b, 4);
  *v = ok ? (static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24))
          : 0;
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

// Reads what WriteString writes with a length: a 16-bit count, then the characters without a
// terminator. A zero or negative count gives an empty string.
int QFile::Read(qstring& s) {
  int16_t len = 0;
  if (!Read(&len) || len <= 0) {
    s = "";
    return 0;
  }
  // The extra zero byte terminates the text, since none is stored in the file.
  std::vector<char> buf(static_cast<size_t>(len) + 1, 0);
  int got = Read(buf.data(), len);
  if (got < len) buf[static_cast<size_t>(got < 0 ? 0 : got)] = 0;
  s = buf.data();
  return len;
}

void QFile::GetLine(qstring& s) {
  if (state_ & ST_WIDE) {
    std::vector<uint16_t> units;
    // At the limit the rest of the line stays unread and the next call continues with it, unlike
    // GetLineLimited, which skips it.
    while (static_cast<int>(units.size()) < kMaxWideLine) {
      int lo = GetChar();
      if (IsEOF()) break;
      int hi = GetChar();
      if (IsEOF()) break;  // half a unit at the end is dropped
      // The low byte comes first: bytes 41 00 0A 00 give the unit 0x0041 and then the line end.
      uint16_t u = static_cast<uint16_t>((lo & 0xFF) | ((hi & 0xFF) << 8));
      if (u == 0x000A) break;
      if (u == 0x000D) continue;
      units.push_back(u);
    }
    units.push_back(0);
    s = units.data();
    return;
  }
  std::string line;
  while (static_cast<int>(line.size()) < kMaxLine) {
    int c = GetChar();
    // An empty line and the end of the file both give an empty string; a caller tells them apart
    // with IsEOF.
    if (IsEOF()) break;
    if (c == '\n') break;
    if (c == '\r') continue;
    line += static_cast<char>(c);
  }
  s = line.c_str();
}

// Keeps the '\n' in the buffer, so a missing one means the line was cut or the file ended. Returns
// false if no character was read.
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

// buffer needs max_chars + 1 bytes, because the terminator comes on top of the limit.
int QFile::GetLineLimited(char* buffer, int max_chars) {
  // Cuts the line at max_chars; the rest of a longer line is skipped.
  int n = 0;
  for (;;) {
    int c = GetChar();
    if (IsEOF() || c == '\n') break;
    if (c == '\r') continue;
    if (n < max_chars) buffer[n++] = static_cast<char>(c);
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

// Reads one token, either quoted or ended by white space. A negative size raises the limit to
// 2000000000, so the buffer must then be large enough for the entire token.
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
    UnGetChar(c);
    while (n < limit) {
      c = GetChar();
      if (IsEOF()) break;
      if (IsWhite(c)) {
        // The delimiter goes back, so a line end after the token is still there for the next
        // reader. A closing quote, by contrast, is consumed.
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

// Searches from the current position and leaves the file just after the matching line. Only the
// first 255 characters of a line are compared.
bool QFile::FindLine(const char* text) {
  if (!text) return false;
  char line[256];
  while (!IsEOF()) {
    GetLineLimited(line, 255);
    if (std::strcmp(line, text) == 0) return true;
  }
  return false;
}

bool QFile::Seek(int offset, int origin) {
  state_ &= ~ST_PUSHED;
  if (mem_) {
    long long pos;
    if (origin == S_START)
      pos = offset;
    else if (origin == S_END)
      pos = static_cast<long long>(mem_size_) - (offset < 0 ? -(long long)offset : offset);
    else
      pos = static_cast<long long>(mem_pos_) + offset;
    if (pos < 0) pos = 0;
    // The clamp stops at the size itself, so a seek to the end does not yet count as end of file;
    // the next GetChar does that.
    if (pos > mem_size_) pos = mem_size_;
    mem_pos_ = static_cast<int>(pos);
    return true;
  }
  if (!fp_) return false;
  if (origin == S_START) return std::fseek(fp_, offset, SEEK_SET) == 0;
  if (origin == S_END) return std::fseek(fp_, -(offset < 0 ? -(long)offset : (long)offset), SEEK_END) == 0;
  return std::fseek(fp_, offset, SEEK_CUR) == 0;
}

int QFile::Tell() const {
  // Hides the one-past-the-end mark, so the result never exceeds the size.
  if (mem_) return mem_pos_ > mem_size_ ? mem_size_ : mem_pos_;
  if (fp_) return static_cast<int>(std::ftell(fp_));
  return 0;
}

int QFile::Size() {
  if (mem_) return mem_size_;
  if (!fp_) return 0;
  // Measures by seeking to the end, so the old position is saved and restored.
  long cur = std::ftell(fp_);
  std::fseek(fp_, 0, SEEK_END);
  long size = std::ftell(fp_);
  std::fseek(fp_, cur, SEEK_SET);
  return static_cast<int>(size);
}

int QFile::Write(const void* buffer, int count) {
  if (mem_ || !fp_ || !buffer || count <= 0) return 0;
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), fp_));
}

bool QFile::Write(uint16_t v) {
  // Splitting by shifts fixes the byte order: 0x1234 is written as 34 12, which the matching Read
  // puts together again.
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return Write(static_cast<const void*>(b), 2) == 2;
}

bool QFile::Write(int16_t v) {
  return Write(static_cast<uint16_t>(v));
}

bool QFile::Write(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return Write(static_cast<const void*>(b), 4) == 4;
}

bool QFile::Write(int32_t v) {
  return Write(static_cast<uint32_t>(v));
}

bool QFile::Write(float v) {
  uint32_t u;
  // Copies the bit pattern unchanged, so the value survives a round trip through Read exactly.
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

int QFile::WriteString(const qstring& s, bool with_length) {
  const char* text = s.cstr();
  size_t len = std::strlen(text);
  if (!with_length) return Write(text);
  // The length must fit the signed 16-bit field that Read expects, so a longer string is refused
  // before anything is written.
  if (len > static_cast<size_t>(kMaxStringField)) {
    qwarn("QFile:WriteString(); string of %d characters too long (max %d)", static_cast<int>(len),
          kMaxStringField);
    return 0;
  }
  if (!Write(static_cast<int16_t>(len))) return 0;
  // The result includes the two length bytes: "abc" gives 5.
  return 2 + Write(static_cast<const void*>(text), static_cast<int>(len));
}

// Patches bytes already written and then returns to the old position. It needs a mode in which
// writes follow the file position; in the append modes the C run time puts them at the end.
int QFile::WriteAt(int offset, const void* buffer, int count) {
  if (mem_ || !fp_) return 0;
  long cur = std::ftell(fp_);
  if (std::fseek(fp_, offset, SEEK_SET) != 0) return 0;
  int n = Write(buffer, count);
  std::fseek(fp_, cur, SEEK_SET);
  return n;
}

bool QFile::PutChar(int c) {
  if (mem_) {
    qwarn("QFile:PutChar() not supported for memory files");
    return false;
  }
  if (!fp_) return false;
  return std::fputc(c, fp_) != EOF;
}

void QFile::Flush() {
  if (fp_) std::fflush(fp_);
}

// Reserves four zero bytes and returns their position. Pass that to FillLengthSlot once the data
// behind them is complete and the file position is at its end.
int QFile::WriteLengthSlot() {
  if (mem_ || !fp_) return 0;
  int pos = static_cast<int>(std::ftell(fp_));
  Write(static_cast<int32_t>(0));
  return pos;
}

void QFile::FillLengthSlot(int slot) {
  if (mem_ || !fp_) return;
  int cur = static_cast<int>(std::ftell(fp_));
  // The distance counts from the slot itself, so it includes the slot's own 4 bytes: a slot at 100
  // filled at position 120 stores 20, with 16 bytes of data behind it.
  uint32_t dist = static_cast<uint32_t>(cur - slot);
  uint8_t b[4] = {static_cast<uint8_t>(dist), static_cast<uint8_t>(dist >> 8),
                  static_cast<uint8_t>(dist >> 16), static_cast<uint8_t>(dist >> 24)};
  WriteAt(slot, b, 4);
}
