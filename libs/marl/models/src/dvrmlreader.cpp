/*
 * Cuts a file held in memory into tokens that are views into that memory, so they are valid only
 * while the reader lives. All reading goes through ReadToken, which moves pos forward; NextToken
 * and Find add skipping and searching, and the two list readers convert tokens up to "]".
 */
#include "dvrmlreader.h"

#include "ddofformat.h"

#include <tessel/qfile.h>

#include <charconv>

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

bool IsSingle(char c) {
  return c == '[' || c == ']' || c == '{' || c == '}';
}

}  // namespace

DVRMLReader::DVRMLReader(QFile* file) {
  if (!file) return;
  // The rest of the file in one read (not zeroed: it is read over at once).
  size_t size = 0;
  ddof::ReadRest(file, &bytes, &size);
  data = std::string_view(reinterpret_cast<const char*>(bytes.get()), size);
}

// An empty string "" gives an empty token but returns true, so the end of the file shows in the
// result, not in the token.
bool DVRMLReader::ReadToken(std::string_view* token) {
  const char* d = data.data();
  const size_t end = data.size();
  for (;;) {
    while (pos < end && IsSeparator(d[pos])) pos++;
    if (pos < end && d[pos] == '#') {
      while (pos < end && d[pos] != '\n') pos++;
      continue;
    }
    break;
  }
  if (pos >= end) {
    *token = std::string_view();
    return false;
  }
  size_t start = pos;
  if (d[pos] == '"') {
    start = ++pos;
    // A backslash keeps the character after it in the string (\" and \\).
    while (pos < end && d[pos] != '"') pos += d[pos] == '\\' && pos + 1 < end ? 2 : 1;
    *token = std::string_view(d + start, pos - start);
    if (pos < end) pos++;
    return true;
  }
  if (IsSingle(d[pos])) {
    *token = std::string_view(d + pos++, 1);
    return true;
  }
  while (pos < end && !IsSeparator(d[pos]) && !IsSingle(d[pos]) && d[pos] != '#' && d[pos] != '"') pos++;
  *token = std::string_view(d + start, pos - start);
  return true;
}

// Turns a\"b into a"b but leaves C:\tmp alone.
std::string DVRMLReader::Unescape(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == '"' || t[i + 1] == '\\')) i++;
    out += t[i];
  }
  return out;
}

// "DEF Box Transform" yields Transform. The loop also copes with several DEF pairs in a row.
bool DVRMLReader::NextToken(std::string_view* token) {
  for (;;) {
    if (!ReadToken(token)) return false;
    if (*token != "DEF") return true;
    std::string_view name;
    if (!ReadToken(&name)) return false;
  }
}

bool DVRMLReader::Find(std::string_view text) {
  std::string_view t;
  while (NextToken(&t))
    if (t == text) return true;
  return false;
}

void DVRMLReader::ReadFloats(std::vector<float>* out) {
  out->clear();
  std::string_view t;
  while (ReadToken(&t) && t != "]") {
    const char* p = t.data();
    const char* e = p + t.size();
    // std::from_chars takes no leading plus sign.
    if (p < e && *p == '+') p++;
    float v = 0;
    // An unreadable token still stores a 0, so the numbers after it keep their places in the list.
    if (std::from_chars(p, e, v).ec != std::errc()) v = 0;
    out->push_back(v);
  }
}

void DVRMLReader::ReadIndices(std::vector<int32_t>* out) {
  out->clear();
  std::string_view t;
  while (ReadToken(&t) && t != "]") {
    const char* p = t.data();
    const char* e = p + t.size();
    if (p < e && *p == '+') p++;
    long long v = 0;
    auto res = std::from_chars(p, e, v);
    // Beyond long long, from_chars leaves v unchanged, so the sign comes from the text. Values
    // that fit are limited below: -7 becomes -1, and 9999999999 becomes 2147483647.
    if (res.ec == std::errc::result_out_of_range)
      v = *t.data() == '-' ? -1 : 0x7FFFFFFF;
    else if (res.ec != std::errc())
      v = 0;
    if (v < 0) v = -1;
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    out->push_back(int32_t(v));
  }
}
