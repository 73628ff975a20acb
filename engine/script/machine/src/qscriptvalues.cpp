#include "qscriptvalues.h"

#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qscript_detail {

namespace {
// Machines run on the thread that owns them: the note is per thread.
thread_local size_t refusedStringLength = 0;
}  // namespace

bool StringFits(size_t len) {
  if (len <= static_cast<size_t>(QSCRIPT_MAX_STRING)) return true;
  refusedStringLength = len;
  qwarn("Script string of %zu characters refused (longest %d).", len, QSCRIPT_MAX_STRING);
  return false;
}

size_t TakeRefusedStringLength() {
  const size_t len = refusedStringLength;
  refusedStringLength = 0;
  return len;
}

std::string IntText(int32_t v) {
  char t[16];
  int n = std::snprintf(t, sizeof(t), "%d", static_cast<int>(v));
  return std::string(t, static_cast<size_t>(n));
}

std::string FloatText(float f) {
  // The longest "%f" text of a float (-3.4e38) has 46 characters.
  char t[64];
  int n = std::snprintf(t, sizeof(t), "%f", static_cast<double>(f));
  return std::string(t, static_cast<size_t>(n));
}

bool IsNumberText(const std::string& s) {
  return qstring(s.c_str()).IsNumber();
}

int32_t NumberValue(const std::string& s) {
  if (!IsNumberText(s)) return 0;
  int64_t v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

bool IsFloatText(const std::string& s) {
  return qstring(s.c_str()).IsFloat();
}

float FloatValue(const std::string& s) {
  if (!IsFloatText(s)) return 0.0f;
  const double d = std::strtod(s.c_str(), nullptr);
  // Beyond the float range the value is infinite (a plain conversion would
  // not be defined).
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

}  // namespace qscript_detail
