// qstring: 8-bit text with a wide (16-bit) mode. See qstring.h.
#include <tessel/qstring.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qsplit.h>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// cstr() hands this out for a wide string, so code that goes through cstr() without testing the
// mode sees this text and not the real content.
const char kWidePlaceholder[] = "<unicodestr-nyi>";

// Counts 16-bit units up to the zero unit, so a surrogate pair counts as two. Null counts as
// empty, which lets callers pass a wide buffer that was not allocated yet.
int WLen(const uint16_t* w) {
  if (!w) return 0;
  int n = 0;
  while (w[n]) n++;
  return n;
}

// Works on ASCII letters only and ignores the C locale; every other value, including bytes from
// 128 up, comes back unchanged.
int CLower(int c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
// Plain range tests, unlike isdigit() and isalpha(), also accept the negative values that a signed
// char can give.
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiAlpha(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Case-insensitive order: <0, 0, >0.
int CompareNoCase(const char* a, const char* b) {
  // Compared as unsigned, so that bytes from 0x80 up sort after ASCII on platforms where char is
  // signed.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; x++, y++) {
    int cx = CLower(*x), cy = CLower(*y);
    if (cx != cy) return cx - cy;  // a shorter text has 0 here and sorts first
    if (!cx) return 0;
  }
}

// The character that out-of-range indexing and the end position hand out:
// reads as the terminator; writes to it change nothing in the string.
char g_terminator = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

qstring::qstring() : flags(0), s(nullptr), ws(nullptr), size(0) {}

// The argument is not stored: qstring(5) is an empty string, whereas assigning 5 to a string
// writes the text "5".
qstring::qstring(int) : flags(0), s(nullptr), ws(nullptr), size(0) {}

// Leaves 31 spare bytes behind the terminator, so short appends need no realloc. A null text gives
// an empty string that already owns a buffer.
qstring::qstring(const char* text) : flags(0), s(nullptr), ws(nullptr), size(0) {
  int len = text ? int(std::strlen(text)) : 0;
  Resize(len + 32);
  if (len) std::memcpy(s, text, size_t(len));
  s[len] = 0;
}

qstring::qstring(const qstring& o) : flags(0), s(nullptr), ws(nullptr), size(0) {
  if (o.IsWide()) {
    // A wide source without a buffer is copied as just that: the mode is kept and nothing is
    // allocated.
    if (!o.ws) {
      flags = WIDE;
      return;
    }
    // The mode must be set before Resize(), which picks the buffer to allocate by it.
    flags = WIDE;
    int len = WLen(o.ws);
    Resize(len + 33);
    std::memcpy(ws, o.ws, size_t(len + 1) * sizeof(uint16_t));
  } else if (o.s) {
    int len = int(std::strlen(o.s));
    Resize(len + 33);
    std::memcpy(s, o.s, size_t(len + 1));
  }
}

// Takes over the buffers and leaves the source as an empty 8-bit string without any, so its
// destructor has nothing to free.
qstring::qstring(qstring&& o) noexcept : flags(o.flags), s(o.s), ws(o.ws), size(o.size) {
  o.flags = 0;
  o.s = nullptr;
  o.ws = nullptr;
  o.size = 0;
}

// Takes the characters from "from" up to but not including "to": ("wheel", 1, 3) gives "he".
// Bounds outside the text are clamped, and reversed ones are swapped, so (3, 1) gives "he" too.
qstring::qstring(const char* text, int from, int to) : flags(0), s(nullptr), ws(nullptr), size(0) {
  int len = text ? int(std::strlen(text)) : 0;
  // Zero stands for the end of the text, so ("wheel", 2, 0) gives "eel". This has to be tested
  // before negative values are clamped to 0, as those are meant to stay 0.
  if (to == 0) to = len;
  if (from < 0) from = 0;
  if (to < 0) to = 0;
  if (from > len) from = len;
  if (to > len) to = len;
  if (from > to) std::swap(from, to);
  Set8(text ? text + from : "", to - from);
}

qstring::~qstring() {
  Free();
}

// Leaves flags alone: the string keeps its mode, and callers that change the mode do so
// themselves. With both pointers null and size 0, the next Resize() allocates afresh.
void qstring::Free() {
  std::free(s);
  std::free(ws);
  s = nullptr;
  ws = nullptr;
  size = 0;
}

// Converts nothing. A real change of mode drops the text and its buffer, so callers that need the
// old text copy it first, and they must call Resize() before writing.
void qstring::SetWideMode(bool wide) {
  if (wide == IsWide()) return;
  Free();
  flags ^= WIDE;
}

// Replaces the 8-bit text by len bytes of text (which may lie in our buffer).
void qstring::Set8(const char* text, int len) {
  // The copy comes first because SetWideMode() may free the buffer that text points into, and
  // Resize() may move it.
  std::string tmp(text, size_t(len));
  SetWideMode(false);
  // size is the capacity and includes the terminator, hence the extra one.
  if (size < len + 1) Resize(len + 1);
  std::memcpy(s, tmp.data(), size_t(len));
  s[len] = 0;
}

// ---------------------------------------------------------------------------
// Accessors and growth

const char* qstring::cstr() const {
  if (IsWide()) return kWidePlaceholder;
  return s ? s : "";
}

// Null means either an 8-bit string or a wide one that has no buffer yet, so callers must be ready
// for it in both modes.
const uint16_t* qstring::wstr() const {
  return IsWide() ? ws : nullptr;
}

// Scans for the terminator on each call, since size holds the capacity and not the length. Loops
// should keep the result in a variable.
int qstring::Length() const {
  if (IsWide()) return WLen(ws);
  return s ? int(std::strlen(s)) : 0;
}

char& qstring::operator[](int i) {
  return *At(i, "[]");
}

const char& qstring::operator[](int i) const {
  return *At(i, "const[]");
}

// The index equal to the length, and (reported) any index out of range, give
// the shared terminator, so nothing outside the text is read or written.
char* qstring::At(int i, const char* form) const {
  // A wide string counts as length 0 here, because s is null in that mode: index 0 gives the
  // terminator silently, any other index is reported as well.
  int len = IsWide() ? 0 : Length();
  if (i < 0 || i > len) qwarn("qstring(%s): (%s) index %d out of range (0..%d)", cstr(), form, i, len);
  if (i < 0 || i >= len) {
    // Reset on each use, since an earlier caller may have written through the reference it got.
    g_terminator = 0;
    return &g_terminator;
  }
  // Points straight into the buffer, so the reference is good only until the string grows, is
  // reassigned or changes its mode.
  return s + i;
}

// The report of an operation that serves only 8-bit text, when it meets a
// wide string; true then.
bool qstring::Refused(void (*report)(const char*, ...), const char* what) const {
  if (!IsWide()) return false;
  // Passed through "%s" so that a percent sign in the message is not read as a format.
  report("%s", what);
  return true;
}

// Only grows; a smaller n does nothing. n counts elements of the current mode, bytes or 16-bit
// units, and must include room for the terminator. Existing text is kept, but pointers into the
// old buffer may become invalid.
void qstring::Resize(int n) {
  if (n <= size) return;
  if (IsWide()) {
    void* p = std::realloc(ws, size_t(n) * sizeof(uint16_t));
    if (!p) qfatal("qstring:Resize realloc failed");
    ws = static_cast<uint16_t*>(p);
    // Only the first unit of a new wide buffer is set, the rest is undefined. Callers that write
    // wide text must therefore add the terminator themselves.
    if (size == 0) ws[0] = 0;
  } else if (s) {
    void* p = std::realloc(s, size_t(n));
    if (!p) qfatal("qstring:Resize realloc failed");
    s = static_cast<char*>(p);
    // realloc leaves the added bytes undefined; zeroing them gives the same state as the calloc
    // below.
    std::memset(s + size, 0, size_t(n - size));
  } else {
    s = static_cast<char*>(std::calloc(size_t(n), 1));
    if (!s) qfatal("qstring:Resize realloc failed");
  }
  size = n;
}

// Empties the text but keeps mode, buffer and capacity. Without a buffer there is nothing to do.
void qstring::Clear() {
  if (IsWide()) {
    if (ws) ws[0] = 0;
  } else if (s) {
    s[0] = 0;
  }
}

// ---------------------------------------------------------------------------
// Assignment and append

qstring& qstring::operator=(const char* text) {
  // Null empties the string in its current mode, so a wide string stays wide. An empty text ""
  // takes the path through Set8() and makes it 8-bit.
  if (!text) {
    if (size < 1) Resize(1);
    Clear();
    return *this;
  }
  Set8(text, int(std::strlen(text)));
  return *this;
}

qstring& qstring::operator=(const uint16_t* wtext) {
  int len = WLen(wtext);
  std::u16string tmp;
  // Copied aside first, since wtext may point into our own buffer, which Free() releases. A null
  // wtext has length 0 and gives an empty wide string.
  for (int i = 0; i < len; i++) tmp += char16_t(wtext[i]);
  Free();
  flags |= WIDE;
  Resize(len + 1);
  for (int i = 0; i < len; i++) ws[i] = uint16_t(tmp[size_t(i)]);
  ws[len] = 0;
  return *this;
}

qstring& qstring::operator=(const qstring& o) {
  if (this == &o) return *this;
  if (o.IsWide()) {
    // Stands in for the missing buffer of a wide source, so that the target turns wide and empty.
    static const uint16_t empty = 0;
    return *this = (o.ws ? o.ws : &empty);
  }
  return *this = o.cstr();
}

qstring& qstring::operator=(qstring&& o) noexcept {
  // Without this test, moving a string onto itself would free its own text.
  if (this == &o) return *this;
  Free();
  flags = o.flags;
  s = o.s;
  ws = o.ws;
  size = o.size;
  o.flags = 0;
  o.s = nullptr;
  o.ws = nullptr;
  o.size = 0;
  return *this;
}

qstring& qstring::operator=(int v) {
  SetWideMode(false);
  // Enough for every 32-bit int: "-2147483648" takes 11 characters and the terminator.
  if (size < 32) Resize(32);
  std::snprintf(s, size_t(size), "%d", v);
  return *this;
}

qstring& qstring::operator+=(const char* text) {
  // Tested before the mode, so appending nothing to a wide string is not reported.
  if (!text || !*text) return *this;
  if (Refused(qerr, "qstring:operator+=(const char*) nyi for unicode")) return *this;
  std::string tmp(text);  // the text may lie in our own buffer
  int len = Length();
  int add = int(tmp.size());
  // Grows to the exact need and not by a factor: "car" plus "go" asks for 3 + 2 + 1 = 6 bytes.
  // Many small appends can therefore mean many reallocs.
  if (size < len + add + 1) Resize(len + add + 1);
  std::memcpy(s + len, tmp.data(), size_t(add) + 1);
  return *this;
}

qstring& qstring::operator+=(const qstring& o) {
  if (Refused(qerr, "qstring:operator+=(const char*) nyi for unicode")) return *this;
  return *this += o.cstr();
}

qstring& qstring::operator+=(char c) {
  // A zero character would be the terminator, so it adds nothing.
  if (!c) return *this;
  char t[2] = {c, 0};
  return *this += t;
}

qstring& qstring::operator+=(int v) {
  char t[16];
  std::snprintf(t, sizeof(t), "%d", v);
  return *this += t;
}

qstring& qstring::operator+=(float v) {
  // "%f" writes all integer digits and six decimals: 1.5 gives "1.500000". The largest float needs
  // 39 digits, the point, 6 decimals and a sign, 47 characters in all.
  char t[64];
  std::snprintf(t, sizeof(t), "%f", double(v));
  return *this += t;
}

qstring qstring::operator+(const qstring& o) const {
  qstring r(*this);
  // A wide right-hand side is left out, and the result is then a copy of the left side.
  if (!o.IsWide() && o.IsNotEmpty()) r += o.cstr();
  return r;
}

qstring qstring::operator+(const char* text) const {
  qstring r(*this);
  r += text;
  return r;
}

// ---------------------------------------------------------------------------
// Comparison

bool qstring::operator==(const char* text) const {
  if (!text) text = "";
  if (IsWide()) {
    // Unsigned bytes let 0x80-0xFF equal the units 0x0080-0x00FF, the same mapping that ASCII2UC()
    // uses. The loop ends at the first difference or at the common terminator, so neither text is
    // read past its end.
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    const uint16_t* w = ws;
    for (;; i++) {
      uint16_t u = w ? w[i] : 0;
      if (u != t[i]) return false;
      if (!u) return true;
    }
  }
  return std::strcmp(cstr(), text) == 0;
}

bool qstring::operator!=(const char* text) const {
  if (IsWide()) qwarn("qstring::friend operator!=(qstring&x,const char*) NYI");
  return std::strcmp(cstr(), text ? text : "") != 0;
}

// This overload compares exact bytes, while the one taking a qstring ignores case: "a" >= "B"
// holds here, but not there.
bool qstring::operator>=(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(cstr());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) >= 0;
}

// The four orderings between two qstrings ignore ASCII case, while == does not. "Wheel" and
// "wheel" are thus neither smaller nor greater than each other, yet unequal, and a container
// sorted by < treats them as one key.
bool qstring::operator<(const qstring& o) const {
  return CompareNoCase(cstr(), o.cstr()) < 0;
}
bool qstring::operator<=(const qstring& o) const {
  return CompareNoCase(cstr(), o.cstr()) <= 0;
}
bool qstring::operator>(const qstring& o) const {
  return CompareNoCase(cstr(), o.cstr()) > 0;
}
bool qstring::operator>=(const qstring& o) const {
  return CompareNoCase(cstr(), o.cstr()) >= 0;
}

bool operator==(const qstring& x, const qstring& y) {
  if (x.IsWide() || y.IsWide()) qwarn("qstring::friend operator==(qstring&x,qstring&y) NYI");
  return std::strcmp(x.cstr(), y.cstr()) == 0;
}

bool operator!=(const qstring& x, const qstring& y) {
  if (x.IsWide() || y.IsWide()) {
    qwarn("qstring::friend operator!=(qstring&x,qstring&) NYI");
    const char* a = x.IsWide() ? "" : x.cstr();
    const char* b = y.IsWide() ? "" : y.cstr();
    return std::strcmp(a, b) != 0;
  }
  return std::strcmp(x.cstr(), y.cstr()) != 0;
}

// ---------------------------------------------------------------------------
// Search and tests

int qstring::FindChar(int c) const {
  // strchr() would find the terminator for a zero and return the length as a match.
  if (!c) return -1;
  if (IsWide()) {
    if (!ws) return -1;
    for (int i = 0; ws[i]; i++)
      if (ws[i] == uint16_t(c)) return i;
    return -1;
  }
  if (!s) return -1;
  const char* p = std::strchr(s, char(c));
  return p ? int(p - s) : -1;
}

int qstring::Find(const char* text) const {
  if (Refused(qerr, "qstring:Find() nyi for unicode")) return -1;
  // An empty search text counts as not found, although strstr() alone would report a match at 0.
  if (IsEmpty() || !text || !*text) return -1;
  const char* p = std::strstr(s, text);
  return p ? int(p - s) : -1;
}

int qstring::FindLastChar(int c) const {
  if (Refused(qerr, "qstring:Find() nyi for unicode")) return -1;
  if (IsEmpty() || !c) return -1;
  const char* p = std::strrchr(s, char(c));
  return p ? int(p - s) : -1;
}

bool qstring::Contains(const char* text) const {
  if (Refused(qwarn, "qstring:Contains(const char*) NYI for UC")) return false;
  if (IsEmpty() || !text || !*text) return false;
  return std::strstr(s, text) != nullptr;
}

bool qstring::ContainsUppercase() const {
  if (Refused(qwarn, "qstring:ContainsUppercase() NYI for UC")) return false;
  for (const char* p = cstr(); *p; p++)
    if (*p >= 'A' && *p <= 'Z') return true;
  return false;
}

int qstring::Count(int c) const {
  if (Refused(qwarn, "qstring:Count() NYI for UC")) return 0;
  int n = 0;
  for (const char* p = cstr(); *p; p++)
    if (*p == char(c)) n++;
  return n;
}

bool qstring::BeginsWith(const char* text) const {
  if (Refused(qerr, "qstring:BeginsWith() use unicode version of BeginsWith().")) return false;
  if (!text || !s) return false;
  size_t n = std::strlen(text);
  // An empty prefix matches once the string has a buffer; without one the test above has already
  // returned false.
  return std::strncmp(s, text, n) == 0;
}

bool qstring::BeginsWith(const uint16_t* wprefix) const {
  if (!IsWide()) {
    qerr("qstring:BeginsWith() NYI for ASCII");
    return false;
  }
  if (!wprefix) return false;
  for (int i = 0; wprefix[i]; i++) {
    // The string's own terminator differs from any non-zero prefix unit, so a prefix longer than
    // the text fails here before anything behind the end is read.
    if (!ws || ws[i] != wprefix[i]) return false;
  }
  return true;
}

bool qstring::EndsAt(const char* text) const {
  if (Refused(qerr, "qstring:EndsAt() NYI for Unicode")) return false;
  if (!text || !s) return false;
  size_t n = std::strlen(text), len = std::strlen(s);
  // Both lengths are unsigned, so len - n below would wrap for a longer text. With "body.tga" and
  // ".tga" the compare starts at 8 - 4 = 4.
  if (n > len) return false;
  return std::memcmp(s + len - n, text, n) == 0;
}

// Digits only, with no sign, point or space: "007" passes and "-5" does not.
bool qstring::IsNumber() const {
  if (Refused(qwarn, "qstring:IsNumber() nyi for UC")) return false;
  if (IsEmpty()) return false;
  for (const char* p = s; *p; p++)
    if (!IsDigit(*p)) return false;
  return true;
}

// Accepts an optional leading minus followed by a digit, and at most one point that is not the
// first character. "12", "-1.5" and "5." pass; ".5", "-.5" and "1e5" do not.
bool qstring::IsFloat() const {
  if (Refused(qwarn, "qstring:IsFloat() nyi for UC")) return false;
  if (IsEmpty()) return false;
  bool dot = false;
  for (int i = 0; s[i]; i++) {
    char c = s[i];
    if (c == '-') {
      if (i != 0 || !IsDigit(s[1])) return false;
    } else if (c == '.') {
      if (i == 0 || dot) return false;
      dot = true;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Editing in place

int qstring::CutFirstChar() {
  // The length before the cut is returned, so 0 tells the caller that the string was already
  // empty.
  int len = Length();
  if (len > 0) CutChar(0);
  return len;
}

// Moves the tail with its terminator down by one. For "wheel" and pos 1, 5 - 1 = 4 elements move,
// "eel" and the zero. A position outside the text is ignored without a report.
void qstring::CutChar(int pos) {
  int len = Length();
  if (pos < 0 || pos >= len) return;
  if (IsWide())
    std::memmove(ws + pos, ws + pos + 1, size_t(len - pos) * sizeof(uint16_t));
  else
    std::memmove(s + pos, s + pos + 1, size_t(len - pos));
}

int qstring::CutLastChar() {
  int len = Length();
  if (len > 0) {
    if (IsWide())
      ws[len - 1] = 0;
    else
      s[len - 1] = 0;
  }
  return len;
}

void qstring::CutLeadingSpaces() {
  if (Refused(qwarn, "qstring:CutTrailingSpaces() NYI for Unicode")) return;
  if (!s) return;
  int i = 0;
  while (s[i] == ' ') i++;
  // The ranges overlap, so this must be memmove; the extra byte is the terminator.
  if (i) std::memmove(s, s + i, std::strlen(s + i) + 1);
}

void qstring::CutTrailingSpaces() {
  if (Refused(qwarn, "qstring:CutTrailingSpaces() NYI for Unicode")) return;
  if (!s) return;
  int len = int(std::strlen(s));
  while (len > 0 && s[len - 1] == ' ') s[--len] = 0;
}

void qstring::CutTrailingLF() {
  if (Refused(qwarn, "qstring:CutTrailingLF() NYI for Unicode")) return;
  // Strips carriage returns as well, and every line end in a row, not only the last one.
  CutTrailingCRLF();
}

// Works in both modes and takes any mix of the two characters: "a\n\r\n" becomes "a".
void qstring::CutTrailingCRLF() {
  int len = Length();
  if (IsWide()) {
    while (len > 0 && (ws[len - 1] == '\r' || ws[len - 1] == '\n')) ws[--len] = 0;
  } else {
    while (len > 0 && (s[len - 1] == '\r' || s[len - 1] == '\n')) s[--len] = 0;
  }
}

namespace {
// Accepts both kinds of slash, also mixed in one path, and returns the index of the last one or
// -1.
int LastSeparator(const char* s) {
  int pos = -1;
  for (int i = 0; s[i]; i++)
    if (s[i] == '/' || s[i] == '\\') pos = i;
  return pos;
}
}  // namespace

// Keeps the directory part without its separator: "cars/f1/body.tga" becomes "cars/f1". Without a
// separator the text stays as it is and the result is false.
bool qstring::CutFile() {
  if (Refused(qwarn, "qstring:CutFile() NYI for Unicode")) return false;
  if (!s) return false;
  int pos = LastSeparator(s);
  if (pos < 0) return false;
  s[pos] = 0;
  return true;
}

// The counterpart of CutFile(): "cars/f1/body.tga" becomes "body.tga". A path that ends in a
// separator becomes empty.
bool qstring::CutPath() {
  if (Refused(qwarn, "qstring:CutPath() NYI for Unicode")) return false;
  if (!s) return false;
  int pos = LastSeparator(s);
  if (pos < 0) return false;
  std::memmove(s, s + pos + 1, std::strlen(s + pos + 1) + 1);
  return true;
}

bool qstring::CutExtension() {
  if (Refused(qwarn, "qstring:CutExtension() NYI for Unicode")) return false;
  if (!s) return false;
  // Only the last dot counts, so "body.tar.gz" becomes "body.tar".
  char* p = std::strrchr(s, '.');
  if (!p) return false;
  *p = 0;
  return true;
}

bool qstring::CutUnderscoredNumber() {
  if (Refused(qwarn, "qstring:CutUnderscoredNumber() nyi for UC")) return false;
  int len = Length();
  // Walks back over the digits to the underscore: "wheel_12" becomes "wheel", while "wheel12"
  // stops at the "l" and stays. Index 0 is not examined, so "_12" is kept and the text can't
  // become empty.
  for (int i = len - 1; i > 0; i--) {
    if (IsDigit(s[i])) continue;
    if (s[i] == '_') {
      s[i] = 0;
      return true;
    }
    return false;
  }
  return false;
}

void qstring::ToLower() {
  if (IsWide() || !s) return;
  // The cast keeps bytes from 0x80 up from being passed on as negative numbers.
  for (char* p = s; *p; p++) *p = char(CLower(static_cast<unsigned char>(*p)));
}

void qstring::ToUpper() {
  if (IsWide() || !s) return;
  for (char* p = s; *p; p++) *p = char(QToUpper(static_cast<unsigned char>(*p)));
}

void qstring::Capitalize(bool firstWordOnly) {
  if (Refused(qwarn, "qstring:Capitalize() NYI for Unicode")) return;
  if (!s) return;
  // Stays true across leading spaces, so the first real character is the one raised. Only a space
  // starts a new word; all later letters go through QToLower(), giving "Formula One", or "Formula
  // one" with firstWordOnly.
  bool wordStart = true;
  for (char* p = s; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      if (!firstWordOnly) wordStart = true;
      continue;
    }
    if (wordStart) {
      *p = char(QToUpper(c));
      wordStart = false;
    } else {
      *p = char(QToLower(c));
    }
  }
}

void qstring::ReplaceAll(char from, char to) {
  if (Refused(qwarn, "qstring:ReplaceAll(from,to) NYI for Unicode")) return;
  if (!s || !from) return;
  for (char* p = s; *p; p++)
    if (*p == from) *p = to;
}

// Replaces the first occurrence only and returns true only if one was replaced. The loop in
// ReplaceAll() relies on the false to end.
bool qstring::Replace(const char* from, const char* to) {
  if (IsWide()) return false;
  if (!to) to = "";
  if (!from) return false;
  if (std::strcmp(from, to) == 0) return false;
  if (IsEmpty() || !*from) return false;
  const char* p = std::strstr(s, from);
  if (!p) return false;
  // The result is built aside because from and to may point into our buffer, which Set8()
  // overwrites.
  std::string r(s, size_t(p - s));
  r += to;
  r += p + std::strlen(from);
  Set8(r.data(), int(r.size()));
  return true;
}

void qstring::ReplaceAll(const char* from, const char* to) {
  if (IsWide()) return;
  if (!from || !*from) return;
  if (!to) to = "";
  // With "//" replaced by "/", the text "a////b" goes through "a///b" and "a//b" to "a/b"; a
  // single pass would stop at "a//b".
  if (!std::strstr(to, from)) {
    // Repeated from the start, so a replacement that forms a new occurrence
    // with its surroundings is replaced as well.
    while (Replace(from, to)) {
    }
    return;
  }
  // A replacement holding the searched text would repeat for ever; replace
  // each occurrence once, scanning forward past the inserted text.
  if (std::strcmp(from, to) == 0 || IsEmpty()) return;
  std::string r;
  const char* p = s;
  size_t fl = std::strlen(from);
  // p advances in the old text while the result grows in r, so inserted text is not searched:
  // replacing "a" by "aa" turns "bab" into "baab".
  for (const char* q; (q = std::strstr(p, from)) != nullptr; p = q + fl) {
    r.append(p, size_t(q - p));
    r += to;
  }
  r += p;
  Set8(r.data(), int(r.size()));
}

void qstring::StraightenQuotes() {
  if (Refused(qwarn, "qstring:StraightenQuotes() NYI for Unicode")) return;
  if (!s) return;
  for (char* p = s; *p; p++) {
    // Where char is signed these bytes are negative and would not equal 145 or 146 without the
    // cast.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == 145 || c == 146) *p = '\'';
  }
}

void qstring::Reverse() {
  if (IsWide() || !s) return;
  int len = int(std::strlen(s));
  for (int i = 0, j = len - 1; i < j; i++, j--) std::swap(s[i], s[j]);
}

void qstring::CutBackslashes() {
  if (IsWide() || !s) return;
  // d never gets ahead of p, so the text can be compacted in its own buffer.
  char* d = s;
  for (char* p = s; *p; p++)
    if (*p != '\\') *d++ = *p;
  *d = 0;
}

void qstring::DoubleAmpersands() {
  if (IsWide() || !s) return;
  // The text can grow, so it is built aside. "R&D" becomes "R&&D", and a second call doubles the
  // ampersands again.
  std::string r;
  for (char* p = s; *p; p++) {
    r += *p;
    if (*p == '&') r += '&';
  }
  Set8(r.data(), int(r.size()));
}

void qstring::MakeID() {
  if (Refused(qwarn, "qstring:MakeID() nyi for UC")) return;
  std::string r;
  // The limit applies to the characters kept, not to those read; dropped ones don't count towards
  // the 255.
  for (const char* p = cstr(); *p && r.size() < 255; p++) {
    int c = QToUpper(QFoldAccent(static_cast<unsigned char>(*p)));
    if (c == ' ')
      r += '_';
    else if (IsDigit(c) || IsAsciiAlpha(c) || c == '_')
      r += char(c);
  }
  // Ensures that the result is never empty, even if no character was kept.
  if (r.empty()) r.push_back('_');
  Set8(r.data(), int(r.size()));
}

void qstring::Convertenv() {
  if (Refused(qwarn, "qstring:Convertenv() nyi for UC")) return;
  const size_t kMax = 10239, kMaxName = 255;
  std::string r;
  const char* p = cstr();
  while (*p && r.size() < kMax) {
    if (*p != '%') {
      r += *p++;
      continue;
    }
    const char* end = std::strchr(p + 1, '%');
    if (!end) break;  // a name without its closing '%' vanishes
    std::string name(p + 1, size_t(end - p - 1));
    if (name.size() > kMaxName) name.resize(kMaxName);
    const char* v = std::getenv(name.c_str());
    // An unset variable adds nothing: "%A%/x" becomes "/x" when A is not set. Inserted values are
    // not scanned again for names.
    if (v) r += v;
    p = end + 1;
  }
  // The loop tests the limit only before each step, so one long value can overshoot it.
  if (r.size() > kMax) r.resize(kMax);
  Set8(r.data(), int(r.size()));
}

// ---------------------------------------------------------------------------
// Sub-strings and lines

qstring qstring::GetSubstring(int from, int to) const {
  if (Refused(qwarn, "qstring:GetSubstring() NYI for Unicode")) return *this;
  qstring r;
  int len = Length();
  if (len == 0) return r;
  if (from < 0) from = 0;
  // Both ends are inclusive, unlike in the constructor with a range: (1, 3) of "wheel" gives
  // "hee". A start behind the end is clamped to the last character, so (9, -1) gives "l".
  if (from > len - 1) from = len - 1;
  if (to == -1 || to > len - 1) to = len - 1;
  if (to < from) return r;
  r.Set8(s + from, to - from + 1);
  return r;
}

qstring qstring::GetLine() {
  qstring r;
  if (Refused(qwarn, "qstring:GetLine() NYI for Unicode")) return r;
  if (!s) return r;
  char* lf = std::strchr(s, '\n');
  // Text without a line end is left in the string and an empty result returned, so callers pick up
  // an unterminated last line themselves. An empty line comes back as its line end, which tells
  // the two cases apart.
  if (!lf) return r;
  // The whole line end ("\n" or "\r\n") goes with the line, so the next call
  // starts at the next line.
  int n = int(lf - s) + 1;
  r.Set8(s, n);
  std::memmove(s, s + n, std::strlen(s + n) + 1);
  return r;
}

// ---------------------------------------------------------------------------
// Conversions

void qstring::ASCII2UC() {
  if (Refused(qwarn, "qstring::ASCII2UC(); string is already unicode")) return;
  // Copied before the mode changes, because SetWideMode() frees the 8-bit buffer.
  std::string tmp(cstr());
  SetWideMode(true);
  Resize(int(tmp.size()) + 1);
  // Each byte becomes the unit of the same value (0x80-0xFF stay
  // 0x0080-0x00FF), so ToASCII gives the bytes back.
  for (size_t i = 0; i < tmp.size(); i++) ws[i] = static_cast<unsigned char>(tmp[i]);
  ws[tmp.size()] = 0;
}

void qstring::ToASCII() {
  if (!IsWide()) return;
  int len = WLen(ws);
  std::string tmp;
  // Units above 255 have no single-byte form and become "?", so for them the conversion can't be
  // undone.
  for (int i = 0; i < len; i++) tmp += ws[i] < 256 ? char(ws[i]) : '?';
  SetWideMode(false);
  Resize(len + 1);
  std::memcpy(s, tmp.data(), size_t(len));
  s[len] = 0;
}

void qstring::Q2UC() {
  if (Refused(qwarn, "qstring::Q2UC(); string is already unicode")) return;
  std::string tmp(cstr());
  std::u16string units;
  // Four hex digits make one unit: "00410042" gives 0x0041 and 0x0042. One to three characters
  // left at the end are ignored.
  for (size_t i = 0; i + 4 <= tmp.size(); i += 4) {
    std::string e = "0x" + tmp.substr(i, 4);
    units += char16_t(uint16_t(Eval(e.c_str())));
  }
  SetWideMode(true);
  Resize(int(units.size()) + 1);
  for (size_t i = 0; i < units.size(); i++) ws[i] = uint16_t(units[i]);
  ws[units.size()] = 0;
}

void qstring::FromHex() {
  if (Refused(qwarn, "qstring::FromHex(); nyi for unicode")) return;
  std::string tmp(cstr());
  std::string bytes;
  // Two hex digits make one byte, and an odd last digit is ignored: "48692" gives "Hi".
  for (size_t i = 0; i + 2 <= tmp.size(); i += 2) {
    std::string e = "0x" + tmp.substr(i, 2);
    char b = char(Eval(e.c_str()) & 0xFF);
    if (!b) break;  // a zero byte ends an 8-bit text
    bytes += b;
  }
  Set8(bytes.data(), int(bytes.size()));
}

void UC2QC() {
  qerr("UC2QC nyi");
}

char* qstring::GetURLEncoded() const {
  static const char hex[] = "0123456789ABCDEF";
  const char* t = cstr();
  size_t len = std::strlen(t);
  // In the worst case each byte becomes three characters, plus the terminator. The block belongs
  // to the caller, who releases it with qfree() as URLEncode() does.
  char* out = static_cast<char*>(qcalloc(long(len * 3 + 1)));
  if (!out) return nullptr;
  char* d = out;
  // Read as unsigned, so that the shift and mask below give indices from 0 to 15 into hex.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p; p++) {
    if (IsDigit(*p) || IsAsciiAlpha(*p)) {
      *d++ = char(*p);
    } else if (*p == ' ') {
      *d++ = '+';
    } else {
      *d++ = '%';
      *d++ = hex[*p >> 4];
      *d++ = hex[*p & 15];
    }
  }
  *d = 0;
  return out;
}

void qstring::URLEncode() {
  if (IsWide()) return;
  char* e = GetURLEncoded();
  if (!e) return;
  *this = e;
  qfree(e);
}

namespace {
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
}  // namespace

void qstring::URLDecode() {
  if (IsWide() || !s) return;
  std::string r;
  for (const char* p = s; *p; p++) {
    if (*p == '+') {
      r += ' ';
    } else if (*p == '%') {
      // p[2] is read only if p[1] is not the terminator, and p below advances only over characters
      // that exist, so a "%" near the end can't carry the loop past the text. "%41" gives 4 * 16 +
      // 1 = 65, an "A".
      int hi = p[1] ? HexVal(p[1]) : 0;
      int lo = (p[1] && p[2]) ? HexVal(p[2]) : 0;
      r += char(hi * 16 + lo);
      if (p[1]) p++;
      if (*p && p[1]) p++;
    } else {
      r += *p;
    }
  }
  // A decoded zero byte ends the text, and what follows it is dropped.
  size_t z = r.find('\0');
  if (z != std::string::npos) r.resize(z);
  Set8(r.data(), int(r.size()));
}

char* qstring::GetEscaped() const {
  const char* t = cstr();
  // Counts the characters that need a backslash, since each of them takes two bytes in the result:
  // "it's" becomes "it\'s". The caller releases the block with qfree().
  size_t len = std::strlen(t), extra = 0;
  for (const char* p = t; *p; p++)
    if (*p == '\'' || *p == '\\') extra++;
  char* out = static_cast<char*>(qcalloc(long(len + extra + 11)));
  if (!out) return nullptr;
  char* d = out;
  for (const char* p = t; *p; p++) {
    if (*p == '\'' || *p == '\\') *d++ = '\\';
    *d++ = *p;
  }
  *d = 0;
  return out;
}

// ---------------------------------------------------------------------------
// Files

bool qstring::FromFile(const char* fileName) {
  // The old text goes before the file is opened, so after any failure the string is empty and in
  // 8-bit mode.
  SetWideMode(false);
  if (size < 1) Resize(1);
  Clear();
  FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
  if (!f) {
    qwarn("qstring:FromFile(%s); file not found", fileName ? fileName : "(null)");
    return false;
  }
  long n = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // An empty file counts as a failure too. The upper limit keeps n + 1, the size with the
  // terminator, within an int.
  if (n <= 0 || n > INT_MAX - 2) {
    std::fclose(f);
    return false;
  }
  Resize(int(n) + 1);
  size_t got = std::fread(s, 1, size_t(n), f);
  std::fclose(f);
  // Terminated after the bytes really read, which can be fewer than n. A zero byte inside the file
  // also ends the text for Length() and the other methods.
  s[got] = 0;
  return got > 0;
}

bool qstring::ToFile(const char* fileName) const {
  if (Refused(qerr, "qstring:ToFile() NYI for unicode")) return false;
  FILE* f = fileName ? std::fopen(fileName, "wb") : nullptr;
  if (!f) {
    qwarn("qstring:ToFile(%s); can't open file for writing", fileName ? fileName : "(null)");
    return false;
  }
  size_t len = std::strlen(cstr());
  bool ok = std::fwrite(cstr(), 1, len, f) == len;
  // fclose() writes out what is still buffered, so its failure means lost data. It stands first in
  // the expression so that the file is closed even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}
