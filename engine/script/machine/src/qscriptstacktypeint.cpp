/*
 * Implements int values on the operand stack, converting floats by truncation and texts by their
 * digits. Results of arithmetic stay int even when the other operand is a float. As in the other
 * types, the left operand lies on top of the right one and the result ends in the right one's
 * place. The one operation that leaves a string is adding a string to an int.
 */
#include <engine/script/qscriptstacktypeint.h>

#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>
#include <tessel/qbytereader.h>

#include "qscriptvalues.h"

#include <bit>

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

// Float 2.9 becomes 2, and NaN or a float outside the int range becomes INT32_MIN. Text "12"
// becomes 12, digits beyond the range give INT32_MAX, and text that is no number gives 0.
bool QScriptStackTypeInt::Convert() {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top) return false;
  int32_t v;
  switch (top->type) {
    case QSCRIPT_TYPE_INT:
      // Already an int: the stack stays as it is and only held is refreshed.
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
  // Both checks come before held is set, so truncated code changes neither held nor the stack.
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

// Assigning float 2.9 stores 2 and also turns the top entry into int 2, so a chained use sees the
// value the variable got.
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
  // Only a refusal counts as failure; any other answer of SetWord lets the assignment go on.
  if (vars->SetWord(varId, QSCRIPT_TYPE_INT, static_cast<uint32_t>(v)) == QScriptVariableStack::SET_REFUSED)
    return false;
  held = v;
  return stack->ReplaceTop(QSCRIPT_TYPE_INT, static_cast<uint32_t>(v));
}

bool QScriptStackTypeInt::Binary(int op) {
  const QScriptStack::Entry* left = stack ? stack->Top() : nullptr;
  const QScriptStack::Entry* right = stack ? stack->At(1) : nullptr;
  if (!left || !right || left->type != QSCRIPT_TYPE_INT) return false;
  const int32_t a = static_cast<int32_t>(left->word);
  if (right->type == QSCRIPT_TYPE_STRING && op == QSCRIPT_OP_ADD) {
    const std::string text = IntText(a);
    // Tested while both operands are still in place, so a sum that is too long leaves the stack
    // untouched.
    if (!StringFits(stack->StringOf(*right).size() + text.size())) return false;
    held = a;
    stack->Drop();
    // After the Drop the right string is the top, and the number's text goes in front of it: 5 +
    // "abc" gives "5abc". Appending would swap the operands.
    stack->TopString()->insert(0, text);
    return true;
  }
  int type;
  uint32_t word;
  if (!IntOperator(op, a, right->type, right->word, &type, &word)) return false;
  // IntOperator answers with an int for float operands too: 7 divided by 2.5 is 2.8 and gives 2.
  // So the word can always be held as it is.
  held = static_cast<int32_t>(word);
  stack->Drop();
  return stack->ReplaceTop(type, word);
}
