/*
 * Loads a whole file into memory and splits it into tokens, moving one shared position forward
 * only. Tokens are views into that buffer, so they are valid only while it is unchanged.
 */
#include "dvrmlreader.h"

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
  char block[65536];
  for (;;) {
    int n = file->Read(block, int(sizeof block));
    if (n <= 0) break;
    data.insert(data.end(), block, block + n);
  }
}

bool DVRMLReader::ReadToken(std::string_view* token) {
  const char* d = data.data();
  const size_t end = data.size();
  for (;;) {
    while (pos < end && IsSeparator(d[pos])) pos++;
    if (pos < end && d[pos] == '#') {
      while (pos < end && d[pos] != '\n') pos++;
      // More blanks or another comment may follow, so both skips start again.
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
    while (pos < end && d[pos] != '"') pos++;
    *token = std::string_view(d + start, pos - start);
    // Steps over the closing quote; an unterminated string simply ends with the data.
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

bool DVRMLReader::NextToken(std::string_view* token) {
  for (;;) {
    if (!ReadToken(token)) return false;
    // Drops DEF and the name after it, so "DEF Box Transform" yields just "Transform".
    if (*token != "DEF") return true;
    std::string_view name;
    if (!ReadToken(&name)) return false;
  }
}

bool DVRMLReader::Find(std::string_view text) {
  std::string_view t;
  // The match is consumed too, so the next read starts just after it.
  while (NextToken(&t))
    if (t == text) return true;
  return false;
}

void DVRMLReader::ReadFloats(std::vector<float>* out) {
  out->clear();
  std::string_view t;
  // The opening bracket must already be consumed, or it would be stored as a 0. The closing one is
  // consumed here.
  while (ReadToken(&t) && t != "]") {
    const char* p = t.data();
    const char* e = p + t.size();
    // from_chars does not accept a leading plus sign.
    if (p < e && *p == '+') p++;
    float v = 0;
    // An unreadable token still adds a 0, which keeps later values at their places.
    if (std::from_chars(p, e, v).ec != std::errc()) v = 0;
    out->push_back(v);
  }
}

void DVRMLReader::ReadIndices(std::vector<uint16_t>* out) {
  out->clear();
  std::string_view t;
  while (ReadToken(&t) && t != "]") {
    const char* p = t.data();
    const char* e = p + t.size();
    if (p < e && *p == '+') p++;
    long v = 0;
    if (std::from_chars(p, e, v).ec != std::errc()) v = 0;
    // Negative values wrap: -1 is stored as 65535.
    out->push_back(uint16_t(v));
  }
}
