// Conversions and arithmetic shared by the basic value types, with the
// results the script language has always given on its 32-bit x86 machines.
#pragma once

#include <engine/script/qscriptdefs.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qscript_detail {

// Float to int as the x86 conversion does it: truncated toward zero; NaN and
// values outside the int range give INT32_MIN (the processor's "integer
// indefinite"), never undefined behaviour.
inline int32_t FloatToInt(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Two's complement wrap-around, as the machine's 32-bit registers give it.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// "%d" and "%f" texts.
std::string IntText(int32_t v);
std::string FloatText(float f);
// The string's value as an int when it holds decimal digits only (no sign),
// else 0; values beyond the int range give INT32_MAX.
bool IsNumberText(const std::string& s);
int32_t NumberValue(const std::string& s);
// The string's value as a float when it is a decimal number with an
// optional leading '-' and at most one '.', else 0.0.
bool IsFloatText(const std::string& s);
float FloatValue(const std::string& s);

// True when a string of len characters may be a value; else reports
// (longest QSCRIPT_MAX_STRING) and answers false.
bool StringFits(size_t len);

// Text of a string constant in compiled code: its bytes up to the first NUL
// (the language's strings are C texts).
inline size_t TextLength(const char* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i] == 0) return i;
  return n;
}

}  // namespace qscript_detail
