/*
 * Implements float values on the operand stack. Words and floats are exchanged by bit pattern,
 * while ints and texts are really converted. The member held keeps the last value handled, and
 * most methods work on locals first so that a failure leaves it alone. Binary operators find their
 * left operand on top and the right one beneath it.
 */
#include <engine/script/qscriptstacktypefloat.h>

#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>
#include <tessel/qbytereader.h>

#include "qscriptvalues.h"

#include <bit>

using namespace qscript_detail;

QScriptStackTypeFloat::QScriptStackTypeFloat() : QScriptStackTypeBase(QSCRIPT_TYPE_FLOAT) {}

bool QScriptStackTypeFloat::PushVar(int varId) {
  uint32_t w;
  if (!WordPushVar(varId, &w)) return false;
  held = std::bit_cast<float>(w);
  return true;
}

bool QScriptStackTypeFloat::PopAt(int depth) {
  uint32_t w;
  if (!WordPopAt(depth, &w)) return false;
  held = std::bit_cast<float>(w);
  return true;
}

bool QScriptStackTypeFloat::Pop() {
  return stack && stack->PopFloat(&held);
}

bool QScriptStackTypeFloat::PushValue() {
  return stack && stack->PushFloat(held);
}

// Changes the top entry in place: int 3 becomes 3.0 and text "1.5" becomes 1.5. A text that is no
// decimal number gives 0.0 and not a failure.
bool QScriptStackTypeFloat::Convert() {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top) return false;
  float v;
  switch (top->type) {
    case QSCRIPT_TYPE_FLOAT:
      held = std::bit_cast<float>(top->word);
      return true;
    case QSCRIPT_TYPE_INT:
      v = static_cast<float>(static_cast<int32_t>(top->word));
      break;
    case QSCRIPT_TYPE_STRING:
      v = FloatValue(stack->StringOf(*top));
      break;
    default:
      return false;
  }
  held = v;
  return stack->ReplaceTop(QSCRIPT_TYPE_FLOAT, std::bit_cast<uint32_t>(v));
}

bool QScriptStackTypeFloat::PushConst(QByteReader& code) {
  const float v = code.F32LE();
  // The reader is asked after the read, so a value from truncated code is never pushed.
  if (!code.Ok() || !stack) return false;
  held = v;
  return stack->PushFloat(v);
}

bool QScriptStackTypeFloat::PopCondition(bool* condition) {
  float v;
  if (!stack || !stack->PopFloat(&v)) return false;
  held = v;
  *condition = v != 0.0f;
  return true;
}

// The value stays on the stack in its converted form: assigning int 3 stores 3.0 and leaves float
// 3.0 on top. Strings are refused here, although Convert accepts them.
bool QScriptStackTypeFloat::Assign(int varId) {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top || !vars) return false;
  float v;
  if (top->type == QSCRIPT_TYPE_FLOAT)
    v = std::bit_cast<float>(top->word);
  else if (top->type == QSCRIPT_TYPE_INT)
    v = static_cast<float>(static_cast<int32_t>(top->word));
  else
    return false;
  const uint32_t w = std::bit_cast<uint32_t>(v);
  if (vars->SetWord(varId, QSCRIPT_TYPE_FLOAT, w) == QScriptVariableStack::SET_REFUSED) return false;
  held = v;
  return stack->ReplaceTop(QSCRIPT_TYPE_FLOAT, w);
}

bool QScriptStackTypeFloat::Binary(int op) {
  const QScriptStack::Entry* left = stack ? stack->Top() : nullptr;
  const QScriptStack::Entry* right = stack ? stack->At(1) : nullptr;
  if (!left || !right || left->type != QSCRIPT_TYPE_FLOAT) return false;
  int type;
  uint32_t word;
  if (!FloatOperator(op, std::bit_cast<float>(left->word), right->type, right->word, &type, &word))
    return false;
  // Comparisons and logic give an int word, whose bits would make no sense as a float, so held
  // takes the left operand then: 1.5 < 2 pushes int 1 and holds 1.5. This must be read before the
  // Drop.
  held = type == QSCRIPT_TYPE_FLOAT ? std::bit_cast<float>(word) : std::bit_cast<float>(left->word);
  // Dropping the left operand brings the right one to the top, where the result replaces it.
  stack->Drop();
  return stack->ReplaceTop(type, word);
}
