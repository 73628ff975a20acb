/*
 * Implements the script language's 32-bit integer values on the operand stack and the variable
 * stack. Values travel as raw 32-bit words tagged with a type, so floats are read back by bit cast
 * and results are written as unsigned words. The member held keeps a copy of the integer last
 * handled. Operations answer false when a stack is not bound, an entry is missing or a type does
 * not fit, which the virtual machine turns into a runtime error.
 */
#include <engine/script/qscriptstacktypeint.h>

#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>
#include <tessel/qbytereader.h>

#include "qscriptvalues.h"

#include <bit>
#include <cmath>

using namespace qscript_detail;

QScriptStackTypeInt::QScriptStackTypeInt() : QScriptStackTypeBase(QSCRIPT_TYPE_INT) {}

bool QScriptStackTypeInt::PushVar(int varId) {
  uint32_t w;
  if (!WordPushVar(varId, &w)) return false;
  held = static_cast<int32_t>(w);
  return true;
}

bool QScriptStackTypeInt::PopAt(int depth) {
  uint32_t w;
  if (!WordPopAt(depth, &w)) return false;
  held = static_cast<int32_t>(w);
  return true;
}

bool QScriptStackTypeInt::Pop() {
  return stack && stack->PopInt(&held);
}

bool QScriptStackTypeInt::PushValue() {
  return stack && stack->PushInt(held);
}

// Changes the top entry in place. A float 2.9 becomes 2, the string "42" becomes 42, and "-42"
// becomes 0 because NumberValue accepts digits only.
bool QScriptStackTypeInt::Convert() {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top) return false;
  int32_t v;
  switch (top->type) {
    case QSCRIPT_TYPE_INT:
      held = static_cast<int32_t>(top->word);
      return true;
    case QSCRIPT_TYPE_FLOAT:
      v = FloatToInt(std::bit_cast<float>(top->word));
      break;
    case QSCRIPT_TYPE_STRING:
      v = NumberValue(stack->StringOf(*top));
      break;
    default:
      return false;
  }
  held = v;
  return stack->ReplaceTop(QSCRIPT_TYPE_INT, static_cast<uint32_t>(v));
}

bool QScriptStackTypeInt::PushConst(QByteReader& code) {
  const int32_t v = code.S32LE();
  // The reader's state is tested after the read, so a constant cut off by the end of the code is
  // never pushed.
  if (!code.Ok() || !stack) return false;
  held = v;
  return stack->PushInt(v);
}

bool QScriptStackTypeInt::PopCondition(bool* condition) {
  int32_t v;
  if (!stack || !stack->PopInt(&v)) return false;
  held = v;
  *condition = v != 0;
  return true;
}

// The converted value stays on top as the result of the assignment: assigning 2.9 stores 2 and
// leaves an int 2. Strings are refused here, although Convert takes them.
bool QScriptStackTypeInt::Assign(int varId) {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top || !vars) return false;
  int32_t v;
  if (top->type == QSCRIPT_TYPE_INT)
    v = static_cast<int32_t>(top->word);
  else if (top->type == QSCRIPT_TYPE_FLOAT)
    v = FloatToInt(std::bit_cast<float>(top->word));
  else
    return false;
  // The variable is written first, so a refusal leaves the operand stack as it was.
  if (vars->SetWord(varId, QSCRIPT_TYPE_INT, static_cast<uint32_t>(v)) == QScriptVariableStack::SET_REFUSED)
    return false;
  held = v;
  return stack->ReplaceTop(QSCRIPT_TYPE_INT, static_cast<uint32_t>(v));
}

// The left operand is the top entry and the right one lies below it: with 3 pushed before 10, a
// subtraction gives 7. The left operand decides the result type, so the result is an int even with
// a float on the right; only adding a string gives a string.
bool QScriptStackTypeInt::Binary(int op) {
  const QScriptStack::Entry* left = stack ? stack->Top() : nullptr;
  const QScriptStack::Entry* right = stack ? stack->At(1) : nullptr;
  if (!left || !right || left->type != QSCRIPT_TYPE_INT) return false;
  const int32_t a = static_cast<int32_t>(left->word);
  int32_t r;
  if (right->type == QSCRIPT_TYPE_INT) {
    int32_t b = static_cast<int32_t>(right->word);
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
      case QSCRIPT_OP_DIV:
        if (b == 0) b = 1;
        // Division goes through float and truncates: 7 / 2 gives 3 and -7 / 2 gives -3. Large
        // operands are rounded first, so 16777217 / 1 gives 16777216. INT32_MIN / -1 leaves the
        // int range and FloatToInt gives INT32_MIN.
        r = FloatToInt(static_cast<float>(a) / static_cast<float>(b));
        break;
      case QSCRIPT_OP_MOD:
        if (b == 0) b = 1;
        // INT32_MIN % -1 is undefined in C++, and a remainder by -1 is 0 in any case.
        r = (b == -1) ? 0 : a % b;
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
  } else if (right->type == QSCRIPT_TYPE_FLOAT) {
    // The int is widened for arithmetic and comparison, and arithmetic results are truncated: 5 +
    // 0.75 gives 5.
    const float fa = static_cast<float>(a);
    float b = std::bit_cast<float>(right->word);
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
        if (b == 0.0f) b = 1.0f;
        r = FloatToInt(fa / b);
        break;
      case QSCRIPT_OP_MOD:
        if (b == 0.0f) b = 1.0f;
        r = FloatToInt(std::fmod(fa, b));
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
  } else if (right->type == QSCRIPT_TYPE_STRING && op == QSCRIPT_OP_ADD) {
    const std::string text = IntText(a);
    // The length is tested before anything changes, so a refused concatenation leaves both
    // operands in place.
    if (!StringFits(stack->StringOf(*right).size() + text.size())) return false;
    held = a;
    stack->Drop();
    // With the int dropped, the string is on top and takes the digits in front: 5 + "abc" gives
    // "5abc".
    stack->TopString()->insert(0, text);
    return true;
  } else {
    return false;
  }
  held = r;
  stack->Drop();
  return stack->ReplaceTop(QSCRIPT_TYPE_INT, static_cast<uint32_t>(r));
}
