// Conversions and arithmetic shared by the basic value types and the
// virtual machine, with the results the script language has always given on
// its 32-bit x86 machines.
#pragma once

#include <engine/script/qscriptdefs.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qscript_detail {

// A little-endian word of compiled code (the caller has checked the bounds).
inline int32_t CodeWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Whether a type id is int or float, the types whose values are numbers.
inline bool IsNumberType(int type) {
  return type == QSCRIPT_TYPE_INT || type == QSCRIPT_TYPE_FLOAT;
}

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

// The operators of the int and float types on two numeric operands, by
// opcode (2 to 12; 13 or, 14 and): the left operand a, the right one given
// by its type and word. The result's type and word; false when the right
// operand is not an int or a float, or op is no operator. Shared by the
// type objects and the machine's inline path, so both compute alike.
[[gnu::always_inline]] inline bool IntOperator(int op, int32_t a, int rightType, uint32_t rightWord,
                                               int* type, uint32_t* word) {
  int32_t r;
  if (rightType == QSCRIPT_TYPE_INT) {
    int32_t b = static_cast<int32_t>(rightWord);
    switch (op) {
      case QSCRIPT_OP_ADD:
        r = WrapAdd(a, b);
        break;
      case QSCRIPT_OP_SUB:
        r = WrapSub(a, b);
        break;
      case QSCRIPT_OP_MUL:
        r = WrapMul(a, b);
        break;
      // Divided in single precision, as the language always did it.
      case QSCRIPT_OP_DIV:
        r = FloatToInt(static_cast<float>(a) / static_cast<float>(b == 0 ? 1 : b));
        break;
      // A divisor of -1 leaves no remainder (and must not trap at INT_MIN).
      case QSCRIPT_OP_MOD:
        r = (b == 0 || b == 1 || b == -1) ? 0 : a % b;
        break;
      case QSCRIPT_OP_EQUAL:
        r = a == b;
        break;
      case QSCRIPT_OP_NOT_EQUAL:
        r = a != b;
        break;
      case QSCRIPT_OP_LESS:
        r = a < b;
        break;
      case QSCRIPT_OP_GREATER:
        r = a > b;
        break;
      case QSCRIPT_OP_LESS_EQUAL:
        r = a <= b;
        break;
      case QSCRIPT_OP_GREATER_EQUAL:
        r = a >= b;
        break;
      case QSCRIPT_OP_OR:
        r = a != 0 || b != 0;
        break;
      case QSCRIPT_OP_AND:
        r = a != 0 && b != 0;
        break;
      default:
        return false;
    }
  } else if (rightType == QSCRIPT_TYPE_FLOAT) {
    const float fa = static_cast<float>(a);
    float b;
    std::memcpy(&b, &rightWord, sizeof(b));
    const float d = b == 0.0f ? 1.0f : b;
    switch (op) {
      case QSCRIPT_OP_ADD:
        r = FloatToInt(fa + b);
        break;
      case QSCRIPT_OP_SUB:
        r = FloatToInt(fa - b);
        break;
      case QSCRIPT_OP_MUL:
        r = FloatToInt(fa * b);
        break;
      case QSCRIPT_OP_DIV:
        r = FloatToInt(fa / d);
        break;
      case QSCRIPT_OP_MOD:
        r = FloatToInt(std::fmod(fa, d));
        break;
      case QSCRIPT_OP_EQUAL:
        r = fa == b;
        break;
      case QSCRIPT_OP_NOT_EQUAL:
        r = fa != b;
        break;
      case QSCRIPT_OP_LESS:
        r = fa < b;
        break;
      case QSCRIPT_OP_GREATER:
        r = fa > b;
        break;
      case QSCRIPT_OP_LESS_EQUAL:
        r = fa <= b;
        break;
      case QSCRIPT_OP_GREATER_EQUAL:
        r = fa >= b;
        break;
      case QSCRIPT_OP_OR:
        r = a != 0 || b != 0.0f;
        break;
      case QSCRIPT_OP_AND:
        r = a != 0 && b != 0.0f;
        break;
      default:
        return false;
    }
  } else {
    return false;
  }
  *type = QSCRIPT_TYPE_INT;
  *word = static_cast<uint32_t>(r);
  return true;
}

[[gnu::always_inline]] inline bool FloatOperator(int op, float a, int rightType, uint32_t rightWord,
                                                 int* type, uint32_t* word) {
  float b;
  if (rightType == QSCRIPT_TYPE_FLOAT)
    std::memcpy(&b, &rightWord, sizeof(b));
  else if (rightType == QSCRIPT_TYPE_INT)
    b = static_cast<float>(static_cast<int32_t>(rightWord));
  else
    return false;
  const float d = b == 0.0f ? 1.0f : b;
  float f = 0.0f;
  int32_t cmp = -1;  // the int result of a comparison, -1 for a float result
  switch (op) {
    case QSCRIPT_OP_ADD:
      f = a + b;
      break;
    case QSCRIPT_OP_SUB:
      f = a - b;
      break;
    case QSCRIPT_OP_MUL:
      f = a * b;
      break;
    case QSCRIPT_OP_DIV:
      f = a / d;
      break;
    case QSCRIPT_OP_MOD:
      f = std::fmod(a, d);
      break;
    case QSCRIPT_OP_EQUAL:
      cmp = a == b;
      break;
    case QSCRIPT_OP_NOT_EQUAL:
      cmp = a != b;
      break;
    case QSCRIPT_OP_LESS:
      cmp = a < b;
      break;
    case QSCRIPT_OP_GREATER:
      cmp = a > b;
      break;
    case QSCRIPT_OP_LESS_EQUAL:
      cmp = a <= b;
      break;
    case QSCRIPT_OP_GREATER_EQUAL:
      cmp = a >= b;
      break;
    case QSCRIPT_OP_OR:
      cmp = a != 0.0f || b != 0.0f;
      break;
    case QSCRIPT_OP_AND:
      cmp = a != 0.0f && b != 0.0f;
      break;
    default:
      return false;
  }
  if (cmp >= 0) {
    *type = QSCRIPT_TYPE_INT;
    *word = static_cast<uint32_t>(cmp);
  } else {
    *type = QSCRIPT_TYPE_FLOAT;
    std::memcpy(word, &f, sizeof(f));
  }
  return true;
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
// The length of the last text StringFits refused on this thread, 0 none;
// cleared by the call.
size_t TakeRefusedStringLength();

// Text of a string constant in compiled code: its bytes up to the first NUL
// (the language's strings are C texts).
inline size_t TextLength(const char* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i] == 0) return i;
  return n;
}

}  // namespace qscript_detail
