/*
 * Loads a table of texts with keys from a file and answers lookups by index or key. Open hands the
 * file to Read, whose reader for the given form sends each pair through AddPair into keys and
 * texts, two arrays that share an index and are valid below count. A lookup by key tries this
 * table first, then the fallback if there is one, and can end in a visible placeholder.
 */
#include <tessel/qlanguage.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void CutTrailingCRLF(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
}

// The units of a wide string (an empty text for an 8-bit one).
std::vector<uint16_t> UnitsOf(const qstring& s) {
  std::vector<uint16_t> u;
  if (s.wstr()) {
    const uint16_t* p = s.wstr();
    for (; *p; ++p) u.push_back(*p);
  }
  return u;
}

}  // namespace

QLanguage::QLanguage() : keys(MAX_STRINGS), texts(MAX_STRINGS) {}

QLanguage::QLanguage(const char* fileName_, int form_)
    : form(form_), keys(MAX_STRINGS), texts(MAX_STRINGS), fileName(fileName_) {
  Open();
}

QLanguage::QLanguage(QInfo& info) : keys(MAX_STRINGS), texts(MAX_STRINGS), fileName(info.GetFileName()) {
  qwarn("QInfo &info NYI");
}

QLanguage::~QLanguage() = default;

// If the file can't be opened, the earlier pairs stay, as Read is what resets count.
bool QLanguage::Open() {
  QFile f(fileName.cstr(), QFile::READ | QFile::MEMORY);
  if (!f.IsOpen()) return false;
  return Read(f);
}

bool QLanguage::Read(QFile& f) {
  count = 0;
  switch (form) {
    case FORM_LINES:
      ReadLines(f);
      return true;
    case FORM_INI:
      ReadIni(f);
      return true;
    case FORM_KEYTEXT:
      ReadKeyText(f);
      return true;
    default:
      qwarn("QLanguage:Open(); bad type (%d)", form);
      return false;
  }
}

// A full table keeps its count, and each further pair overwrites the last slot.
void QLanguage::AddPair(const qstring& key, const qstring& text) {
  int at = count;
  if (count >= MAX_STRINGS) {
    qwarn("QLanguage:Open(); too many strings in '%s'", fileName.cstr());
    at = MAX_STRINGS - 1;
  } else {
    ++count;
  }
  keys[static_cast<size_t>(at)] = key;
  texts[static_cast<size_t>(at)] = text;
}

// Keys stay empty and a text is found by its line number from 0, so blank lines must be kept: the
// lines a, blank and b become texts 0, 1 and 2.
void QLanguage::ReadLines(QFile& f) {
  qstring line, empty;
  for (;;) {
    f.GetLine(line);
    // The end of the file without a character is no line.
    if (f.IsEOF() && line.IsEmpty()) break;
    AddPair(empty, line);
    if (f.IsEOF()) break;
  }
}

// A line without '=' names the group for the pairs after it, until a '}' in the first column. The
// lines "menu", "{", "  open=Open file" and "}" give the key menu.open with the text Open file.
void QLanguage::ReadIni(QFile& f) {
  char buf[MAX_LINE + 1];
  std::string group;
  while (f.ReadLine(buf, sizeof(buf))) {
    CutTrailingCRLF(buf);
    const char* first = buf;
    while (*first == ' ' || *first == '\t') ++first;
    if (*first == ';' || buf[0] == '{') continue;
    if (buf[0] == '}') {
      group.clear();
      continue;
    }
    const char* eq = std::strchr(buf, '=');
    if (!eq) {
      // A blank line names no group.
      if (*first) group = buf;
      continue;
    }
    const char* k = buf;
    while (*k == ' ' && k < eq) ++k;
    std::string key = group.empty() ? std::string() : group + ".";
    key.append(k, static_cast<size_t>(eq - k));
    AddPair(qstring(key.c_str()), qstring(eq + 1));
  }
}

void QLanguage::ReadKeyText(QFile& f) {
  int b0 = f.GetChar();
  int b1 = f.GetChar();
  if (b0 == 0xFF && b1 == 0xFE && !f.IsEOF()) {
    f.SetUnicode(true);
    qstring line;
    for (;;) {
      f.GetLine(line);
      std::vector<uint16_t> u = UnitsOf(line);
      if (f.IsEOF() && u.empty()) break;
      while (!u.empty() && (u.back() == '\r' || u.back() == '\n')) u.pop_back();
      if (!u.empty() && u[0] != '#') {
        size_t eq = 0;
        while (eq < u.size() && u[eq] != '=') ++eq;
        // The first '=' divides, so a=b=c gives key a and text b=c; a line without one is skipped.
        if (eq < u.size()) {
          std::vector<uint16_t> k(u.begin(), u.begin() + static_cast<long>(eq));
          std::vector<uint16_t> t(u.begin() + static_cast<long>(eq) + 1, u.end());
          k.push_back(0);
          t.push_back(0);
          qstring key, text;
          key = k.data();
          text = t.data();
          AddPair(key, text);
        }
      }
      if (f.IsEOF()) break;
    }
    // The file is the caller's, so it goes back to byte mode.
    f.SetUnicode(false);
    return;
  }
  // The two bytes were not the mark of a wide file but text, so they must be read again.
  f.Seek(0, QFile::S_START);
  char buf[MAX_LINE + 1];
  while (f.ReadLine(buf, sizeof(buf))) {
    CutTrailingCRLF(buf);
    if (buf[0] == '#') continue;
    char* eq = std::strchr(buf, '=');
    if (!eq) continue;
    *eq = 0;
    AddPair(qstring(buf), qstring(eq + 1));
  }
}

// The static empty string gives a bad index something lasting to refer to.
const qstring& QLanguage::GetKey(int index) const {
  static const qstring kEmpty;
  if (index < 0 || index >= count) return kEmpty;
  return keys[static_cast<size_t>(index)];
}

// With duplicate keys the lowest index wins.
int QLanguage::FindKey(const char* key) const {
  if (!key) return -1;
  for (int i = 0; i < count; ++i)
    if (keys[static_cast<size_t>(i)] == key) return i;
  return -1;
}

const char* QLanguage::GetString(int index) {
  if (index < 0 || index >= count) {
    qwarn("QLanguage::GetString(%d) out of range", index);
    return "???";
  }
  return texts[static_cast<size_t>(index)].cstr();
}

// With a fallback set, its answer is final and def isn't used. The chain of fallbacks must not
// form a ring, or a missing key would never end the calls.
const char* QLanguage::GetString(const char* key, const char* def) {
  int i = FindKey(key);
  if (i >= 0) return texts[static_cast<size_t>(i)].cstr();
  if (fallback) return fallback->GetString(key, nullptr);
  if (def) return def;
  // One buffer serves all misses, so the next one overwrites the text returned now. The key quit
  // gives "?quit?".
  static char missing[1024];
  std::snprintf(missing, sizeof(missing), "?%s?", key ? key : "");
  return missing;
}

const uint16_t* QLanguage::GetStringUC(const char* key, const uint16_t* def) {
  static const uint16_t kAsciiNyi[] = {'u', 'c', 's', 't', 'r', ' ', 'i', 'f', ' ', 'a',
                                       's', 'c', 'i', 'i', ' ', 'N', 'Y', 'I', 0};
  int i = FindKey(key);
  if (i >= 0) {
    const uint16_t* w = texts[static_cast<size_t>(i)].wstr();
    return w ? w : kAsciiNyi;
  }
  if (fallback) return fallback->GetStringUC(key, nullptr);
  if (def) return def;
  static uint16_t missing[1024];
  char buf[1024];
  std::snprintf(buf, sizeof(buf), "QLang:GetStrUC[%s]", key ? key : "");
  size_t n = 0;
  // The cast keeps bytes above 127 from being sign-extended where char is signed: E9 becomes 00E9,
  // not FFE9.
  for (; buf[n] && n < sizeof(missing) / sizeof(missing[0]) - 1; ++n)
    missing[n] = static_cast<uint8_t>(buf[n]);
  missing[n] = 0;
  return missing;
}
