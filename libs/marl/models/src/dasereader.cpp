/*
 * Cuts text held in memory into tokens and turns them into numbers. The constructor loads the file
 * once; after that Next and RestOfLine move one shared cursor, pos, and hand out views into the
 * loaded bytes, so a token must not be used after its reader is gone. The number readers fetch a
 * token with Next and give it to the static conversions, which need no reader.
 */
#include "dasereader.h"

#include "ddofformat.h"

#include <tessel/qeval.h>
#include <tessel/qfile.h>

#include <charconv>
#include <cstring>

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

DASEReader::DASEReader(QFile* file, const char* name) : fileName(name ? name : "") {
  if (!file) return;
  // The rest of the file in one read (not zeroed: it is read over at once).
  size_t size = 0;
  ddof::ReadRest(file, &bytes, &size);
  data = std::string_view(reinterpret_cast<const char*>(bytes.get()), size);
}

bool DASEReader::Next(std::string_view* token) {
  const char* d = data.data();
  const size_t end = data.size();
  while (pos < end && IsWhite(d[pos])) pos++;
  if (pos >= end) {
    *token = std::string_view();
    return false;
  }
  if (d[pos] == '"') {
    // A quote opens a string only at the start of a token. Without a closing quote the string runs
    // to the end of the data.
    size_t start = ++pos;
    while (pos < end && d[pos] != '"') pos++;
    *token = std::string_view(d + start, pos - start);
    if (pos < end) pos++;  // the closing quote
    return true;
  }
  size_t start = pos;
  while (pos < end && !IsWhite(d[pos])) pos++;
  *token = std::string_view(d + start, pos - start);
  return true;
}

std::string_view DASEReader::RestOfLine() {
  const char* d = data.data();
  const size_t end = data.size();
  size_t start = pos;
  while (pos < end && d[pos] != '\n') pos++;
  size_t stop = pos;
  if (pos < end) pos++;
  while (start < stop && (d[start] == ' ' || d[start] == '\t')) start++;
  while (stop > start && (d[stop - 1] == ' ' || d[stop - 1] == '\t' || d[stop - 1] == '\r')) stop--;
  return std::string_view(d + start, stop - start);
}

// With depth 0 the block's own "{" must already have been read. If the braces never balance, the
// end of the data ends the loop.
void DASEReader::SkipBlock(int depth) {
  std::string_view t;
  while (Next(&t)) {
    if (t == "{") {
      depth++;
    } else if (t == "}") {
      if (depth == 0) return;
      depth--;
    }
  }
}

int DASEReader::EvalToken(std::string_view t) {
  // Plain decimal numbers (the usual case) give what Eval gives without its
  // two passes; anything else goes through Eval itself.
  size_t i = 0;
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    i = 1;
  }
  size_t digits = t.size() - i;
  // Nine digits can't overflow an int (999999999 at most). Numbers with a leading zero, such as
  // 010, are left to Eval.
  if (digits >= 1 && digits <= 9 && (t[i] != '0' || digits == 1)) {
    int v = 0;
    bool plain = true;
    for (size_t k = i; k < t.size(); k++) {
      if (t[k] < '0' || t[k] > '9') {
        plain = false;
        break;
      }
      v = v * 10 + (t[k] - '0');
    }
    if (plain) return negative ? -v : v;
  }
  char buf[64];
  // Longer tokens are cut to 63 characters to leave room for the terminating zero.
  size_t n = t.size() < sizeof buf - 1 ? t.size() : sizeof buf - 1;
  // An empty token may have no storage at all.
  if (n) std::memcpy(buf, t.data(), n);
  buf[n] = 0;
  return Eval(buf);
}

int DASEReader::IntToken(std::string_view t) {
  // As atoi: an optional sign, then digits up to the first other character
  // (so "12:" is 12).
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; i++) {
    v = v * 10 + (t[i] - '0');
    // Clamping at each digit keeps v far from overflow however long the number is: 99999999999
    // gives 2147483647.
    if (v > 0x7FFFFFFFll) v = 0x7FFFFFFFll;
  }
  return int(negative ? -v : v);
}

float DASEReader::FloatToken(std::string_view t) {
  const char* p = t.data();
  const char* e = p + t.size();
  // from_chars does not accept a leading plus sign. Characters after the number are ignored, and
  // text that is no number or is out of range gives 0.
  if (p < e && *p == '+') p++;
  float v = 0;
  auto r = std::from_chars(p, e, v);
  if (r.ec != std::errc()) return 0;
  return v;
}

int DASEReader::NextEval() {
  std::string_view t;
  Next(&t);
  return EvalToken(t);
}

int DASEReader::NextInt() {
  std::string_view t;
  Next(&t);
  return IntToken(t);
}

float DASEReader::NextFloat() {
  std::string_view t;
  Next(&t);
  return FloatToken(t);
}

int DASEReader::Bounded(int count, int minBytes) const {
  if (count <= 0) return count;
  // With 100 bytes left and minBytes 8, most is 100 / 8 + 1 = 13, so a count of 1000 becomes 13.
  // minBytes must not be 0.
  size_t most = (data.size() - (pos < data.size() ? pos : data.size())) / size_t(minBytes) + 1;
  return size_t(count) > most ? int(most) : count;
}
