// Splitting, the command-line vector, Latin-1 tables and small text helpers.
#include <tessel/qsplit.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// One static instance lets failed lookups return a reference that stays valid after the call.
const qstring& EmptyString() {
  static const qstring empty;
  return empty;
}
}  // namespace

QSplit::QSplit(const char* text, int type, int fl)
    : count(0), flags(fl), capacity(0), names(nullptr), values(nullptr) {
  switch (type) {
    case BLANKS:
      Split(text, " \t\n");
      break;
    case AMPERSAND:
      SplitAmpersand(text);
      break;
    case SEMICOLON:
      Split(text, ";");
      break;
    case TABS:
      Split(text, "\t\n");
      break;
    case SLASH:
      Split(text, "/");
      break;
    default:
      qwarn("QSplit: unknown split type %d", type);
      break;
  }
}

// A null delimiter set acts as an empty one: without KEEP_EMPTY, non-empty text then becomes a
// single part.
QSplit::QSplit(const char* text, const char* delimiters, int fl)
    : count(0), flags(fl), capacity(0), names(nullptr), values(nullptr) {
  Split(text, delimiters ? delimiters : "");
}

QSplit::~QSplit() {
  // Runs to capacity, not count, because Grow creates the strings of unused slots in advance.
  for (int i = 0; i < capacity; i++) {
    delete names[i];
    delete values[i];
  }
  delete[] names;
  delete[] values;
}

// Adds ten slots at a time. Only the pointers move to the new arrays, so references to strings
// handed out earlier stay valid.
void QSplit::Grow() {
  int nc = capacity + 10;
  qstring** nn = new qstring*[size_t(nc)];
  qstring** nv = new qstring*[size_t(nc)];
  for (int i = 0; i < capacity; i++) {
    nn[i] = names[i];
    nv[i] = values[i];
  }
  for (int i = capacity; i < nc; i++) {
    nn[i] = new qstring;
    nv[i] = new qstring;
  }
  delete[] names;
  delete[] values;
  names = nn;
  values = nv;
  capacity = nc;
}

void QSplit::Add(const char* name, int nameLen, const char* value, int valueLen) {
  if (count >= capacity) Grow();
  // Longer names and values are cut to MAX_PART without a warning.
  if (nameLen > MAX_PART) nameLen = MAX_PART;
  if (valueLen > MAX_PART) valueLen = MAX_PART;
  *names[count] = std::string(name, size_t(nameLen)).c_str();
  *values[count] = std::string(value, size_t(valueLen)).c_str();
  count++;
}

// Stores parts as values with empty names. By default a run of delimiters counts as one, so
// ";a;;b" split at ';' gives "a" and "b". With KEEP_EMPTY, "a;;b;" gives "a", "" and "b".
void QSplit::Split(const char* text, const char* delim) {
  if (!text) return;
  const char* p = text;
  if (flags & KEEP_EMPTY) {
    // Every delimiter ends a part; the text after the last one is dropped.
    for (const char* q; *p && (q = p + std::strcspn(p, delim)) && *q; p = q + 1) Add("", 0, p, int(q - p));
    return;
  }
  for (;;) {
    p += std::strspn(p, delim);
    if (!*p) break;
    size_t n = std::strcspn(p, delim);
    Add("", 0, p, int(n));
    p += n;
    if (*p) p++;
  }
}

// Splits "a=1&b=x+y" into the pairs a, "1" and b, "x y". Only values are decoded; names are stored
// as they stand. A part without '=' is kept as a name with an empty value, after a warning.
void QSplit::SplitAmpersand(const char* text) {
  if (!text) return;
  const char* p = text;
  if (*p == '&') p++;
  while (*p) {
    const char* end = std::strchr(p, '&');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    std::string part(p, len);
    size_t eq = part.find('=');
    if (eq == std::string::npos) {
      qwarn("QSplit:SplitAmpersand; no '=' in arg '%s'\n", part.c_str());
      Add(part.data(), int(part.size()), "", 0);
    } else {
      std::string v;
      for (size_t i = eq + 1; i < part.size(); i++) {
        char c = part[i];
        if (c == '+') {
          v += ' ';
        } else if (c == '%') {
          // The two characters after '%' (fewer at the end of the part).
          std::string e = "0x" + part.substr(i + 1, 2);
          // Together with the loop's own increment this passes the '%' and its digits: in "%41b"
          // reading goes on at 'b'. The minimum keeps the index inside a part that ends early,
          // adding 0 when '%' is the last character.
          i += std::min<size_t>(2, part.size() - i - 1);
          char b = char(Eval(e.c_str()) & 0xFF);
          // A zero byte is left out because Add assigns the value as a C string, which would end
          // there.
          if (b) v += b;
        } else {
          v += c;
        }
      }
      Add(part.data(), int(eq), v.data(), int(v.size()));
    }
    if (!end) break;
    p = end + 1;
  }
}

// An index out of range gives the shared empty string, so GetInt and GetFloat need no check of
// their own.
const qstring& QSplit::GetString(int i) const {
  if (i < 0 || i >= count) return EmptyString();
  return *values[i];
}

int QSplit::GetInt(int i) const {
  return Eval(GetString(i).cstr());
}

double QSplit::GetFloat(int i) const {
  return std::atof(GetString(i).cstr());
}

// Unlike GetString, this returns null for an index out of range, so the caller has to test the
// result.
const qstring* QSplit::GetName(int i) const {
  if (i < 0 || i >= count) return nullptr;
  return names[i];
}

// The first match wins: with "a=1&a=2", asking for a gives "1". A missing name can't be told from
// one with an empty value.
const qstring& QSplit::GetValue(const char* name) const {
  if (!name) return EmptyString();
  for (int i = 0; i < count; i++)
    if (*names[i] == name) return *values[i];
  return EmptyString();
}

int QSplit::GetIntValue(const char* name) const {
  return Eval(GetValue(name).cstr());
}

// Only a value that evaluates to exactly 1 is true; 2 counts as false.
bool QSplit::GetBoolValue(const char* name) const {
  return GetIntValue(name) == 1;
}

// ---------------------------------------------------------------------------
// Command line

namespace {
// The two extra entries are for the program name in front and the closing null pointer.
char* g_argv[QSPLIT_MAX_ARGS + 2];
int g_argc = 0;
}  // namespace

void QSplitCmdLineFree() {
  // Starts at 1 because entry 0 points to a static array, not to memory from qstrdup.
  for (int i = 1; i < g_argc; i++) qfree(g_argv[i]);
  for (int i = 0; i < QSPLIT_MAX_ARGS + 2; i++) g_argv[i] = nullptr;
  g_argc = 0;
}

// Builds an argv-style vector that this module owns. Each call first frees the previous one, so
// pointers kept from an earlier call become invalid. Words end at blanks, tabs and newlines, and
// quotes don't hold them together.
char** QSplitCmdLine(const char* cmdLine, int* argc) {
  QSplitCmdLineFree();
  static char progName[] = "theprog.exe";
  g_argv[0] = progName;
  g_argc = 1;
  QSplit sp(cmdLine ? cmdLine : "", QSplit::BLANKS);
  int n = sp.GetCount();
  if (n > QSPLIT_MAX_ARGS) {
    qwarn("QSplitCmdLine: more args than space (%d found, max=%d)", n, QSPLIT_MAX_ARGS);
    n = QSPLIT_MAX_ARGS;
  }
  for (int i = 0; i < n; i++) g_argv[g_argc++] = qstrdup(sp.GetString(i).cstr());
  g_argv[g_argc] = nullptr;
  if (argc) *argc = g_argc;
  return g_argv;
}

// ---------------------------------------------------------------------------
// Text helpers

const unsigned char* QC2Pascal(const char* text) {
  // The result lives in one static buffer, so the next call overwrites it.
  static unsigned char buf[256];
  if (!text) text = "";
  size_t n = std::strlen(text);
  // The length has to fit in the single leading byte, so longer text is cut to 255 characters.
  if (n > 255) {
    qwarn("QC2Pascal(%s): string is too large", text);
    n = 255;
  }
  buf[0] = static_cast<unsigned char>(n);
  std::memcpy(buf + 1, text, n);
  return buf;
}

// Trims in place and returns the length left: "ab\r\n" becomes "ab" and gives 2.
int QCutCRLF(char* text) {
  if (!text) return 0;
  int n = int(std::strlen(text));
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
  return n;
}

const char* QExtensionOf(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  if (n < 2) return nullptr;
  // Searches backwards from the last character but one, so a closing dot doesn't count: "a.tar.gz"
  // gives "gz", while "a." gives null. The result points into the caller's text.
  for (size_t i = n - 1; i-- > 0;)
    if (text[i] == '.') return text + i + 1;
  return nullptr;
}

char* QExtensionOf(char* text) {
  return const_cast<char*>(QExtensionOf(static_cast<const char*>(text)));
}

// Maps accented Latin-1 letters to their plain letter, keeping the case: 233 becomes 'e' and 201
// becomes 'E'.
int QFoldAccent(int c) {
  // Brings a negative value from a signed char into 0 to 255: -23 becomes 233.
  c &= 0xFF;
  if (c == 162 || c == 231) return 'c';
  if (c >= 192 && c <= 197) return 'A';
  if (c == 199) return 'C';
  if (c >= 200 && c <= 203) return 'E';
  if (c >= 204 && c <= 207) return 'I';
  if (c == 208) return 'D';
  if (c == 209) return 'N';
  if ((c >= 210 && c <= 214) || c == 216) return 'O';
  if (c >= 217 && c <= 220) return 'U';
  if (c == 221) return 'Y';
  if (c >= 224 && c <= 229) return 'a';
  if (c >= 232 && c <= 235) return 'e';
  if (c >= 236 && c <= 239) return 'i';
  if (c == 240 || (c >= 242 && c <= 246) || c == 248) return 'o';
  if (c == 241) return 'n';
  if (c >= 249 && c <= 252) return 'u';
  if (c == 253 || c == 255) return 'y';
  return c;
}

int QToUpper(int c) {
  // Accented Latin-1 capitals lie 32 below their small letters, so 233 becomes 201. The ranges
  // leave out 247, the division sign, and 255, which has no capital in Latin-1.
  c &= 0xFF;
  if (c >= 224 && c <= 229) return c - 32;
  if (c == 231) return 199;
  if (c >= 232 && c <= 239) return c - 32;
  if (c == 240) return '?';
  if (c >= 241 && c <= 246) return c - 32;
  if (c >= 248 && c <= 253) return c - 32;
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

int QToLower(int c) {
  c &= 0xFF;
  if (c == 192) return 224;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  return c;
}

void QStrUpper(char* text) {
  if (!text) return;
  for (char* p = text; *p; p++) *p = char(QToUpper(static_cast<unsigned char>(*p)));
}

void QStrLower(char* text) {
  if (!text) return;
  // The C run time's rule (C locale): only 'A'..'Z' change.
  for (char* p = text; *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
}
