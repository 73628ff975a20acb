/*
 * Implements string values, whose text lives in the stacks' pools and not in the entry words.
 * Numbers are turned into text when they are converted, assigned or appended. Addition builds its
 * result in the left operand's own string on top of the stack, whereas a comparison consumes that
 * string and leaves an int. Lengths are tested before anything is changed, so a refused addition
 * keeps both operands.
 */
#include <engine/script/qscriptstacktypestring.h>

#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>
#include <tessel/qbytereader.h>

#include "qscriptvalues.h"

#include <bit>

using namespace qscript_detail;

QScriptStackTypeString::QScriptStackTypeString() : QScriptStackTypeBase(QSCRIPT_TYPE_STRING) {}

bool QScriptStackTypeString::PushVar(int varId) {
  if (!stack || !vars) return false;
  const std::string* value = vars->StringValue(varId);
  return value && stack->PushString(*value);
}

bool QScriptStackTypeString::PopAt(int depth) {
  if (!stack || stack->TypeAt(depth) != QSCRIPT_TYPE_STRING) return false;
  // The text is swapped, not copied, so the former contents of held go to the pool's slot.
  return stack->RemoveAt(depth, nullptr, &held);
}

bool QScriptStackTypeString::Pop() {
  return stack && stack->PopString(&held);
}

bool QScriptStackTypeString::PushValue() {
  return stack && stack->PushString(held);
}

bool QScriptStackTypeString::Convert() {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top) return false;
  std::string text;
  switch (top->type) {
    case QSCRIPT_TYPE_STRING:
      // Nothing to convert; unlike the number types, this does not load the value into held.
      return true;
    case QSCRIPT_TYPE_INT:
      text = IntText(static_cast<int32_t>(top->word));
      break;
    case QSCRIPT_TYPE_FLOAT:
      text = FloatText(std::bit_cast<float>(top->word));
      break;
    default:
      return false;
  }
  return stack->ReplaceTopString(text.data(), text.size());
}

bool QScriptStackTypeString::PushConst(QByteReader& code) {
  const uint16_t len = code.U16LE();
  // The length is checked against both the language's limit and the bytes left before the text is
  // touched.
  if (!code.Ok() || len > QSCRIPT_MAX_STRING || !code.Has(len) || !stack) return false;
  const char* text = reinterpret_cast<const char*>(code.Here());
  // Skips the full stored length even if the text ends earlier: with length 5 and bytes a, b, NUL,
  // c, d the string "ab" is pushed and the reader moves on by 5.
  code.Skip(len);
  return stack->PushString(text, TextLength(text, len));
}

// A string is copied to the variable and stays on top unchanged. A number is stored as text and
// its entry becomes that text, so int 7 leaves "7" in both places.
bool QScriptStackTypeString::Assign(int varId) {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top || !vars) return false;
  if (top->type == QSCRIPT_TYPE_STRING) {
    const std::string& text = stack->StringOf(*top);
    return vars->SetString(varId, text.data(), text.size()) != QScriptVariableStack::SET_REFUSED;
  }
  std::string text;
  if (top->type == QSCRIPT_TYPE_INT)
    text = IntText(static_cast<int32_t>(top->word));
  else if (top->type == QSCRIPT_TYPE_FLOAT)
    text = FloatText(std::bit_cast<float>(top->word));
  else
    return false;
  // The variable is written first; if it refuses, the number on the stack keeps its type.
  if (vars->SetString(varId, text.data(), text.size()) == QScriptVariableStack::SET_REFUSED) return false;
  return stack->ReplaceTopString(text.data(), text.size());
}

// The right operand is appended to the left one: "ab" on top of int 5 gives "ab5", and a float is
// added with the six decimals of "%f".
bool QScriptStackTypeString::OpAdd() {
  const QScriptStack::Entry* left = stack ? stack->Top() : nullptr;
  const QScriptStack::Entry* right = stack ? stack->At(1) : nullptr;
  if (!left || !right || left->type != QSCRIPT_TYPE_STRING) return false;
  std::string* text = stack->TopString();
  switch (right->type) {
    case QSCRIPT_TYPE_STRING: {
      const std::string& r = stack->StringOf(*right);
      if (!StringFits(text->size() + r.size())) return false;
      text->append(r);
      break;
    }
    case QSCRIPT_TYPE_INT: {
      const std::string r = IntText(static_cast<int32_t>(right->word));
      if (!StringFits(text->size() + r.size())) return false;
      text->append(r);
      break;
    }
    case QSCRIPT_TYPE_FLOAT: {
      const std::string r = FloatText(std::bit_cast<float>(right->word));
      if (!StringFits(text->size() + r.size())) return false;
      text->append(r);
      break;
    }
    default:
      return false;
  }
  // The sum took the left operand's place; the right operand goes.
  return stack->RemoveAt(1);
}

// One body serves both operators: comparing the equality with notEqual flips it when notEqual is
// true.
bool QScriptStackTypeString::Compare(bool notEqual) {
  const QScriptStack::Entry* left = stack ? stack->Top() : nullptr;
  const QScriptStack::Entry* right = stack ? stack->At(1) : nullptr;
  if (!left || !right || left->type != QSCRIPT_TYPE_STRING) return false;
  const std::string& text = stack->StringOf(*left);
  int32_t r;
  switch (right->type) {
    case QSCRIPT_TYPE_STRING:
      r = (text == stack->StringOf(*right)) != notEqual;
      break;
    case QSCRIPT_TYPE_INT:
      // A text that is no number gives 0 for both operators: "abc" against 5 is neither equal nor
      // unequal. "5" against 5 gives 1 for equal and 0 for not equal.
      r = IsNumberText(text) && ((NumberValue(text) == static_cast<int32_t>(right->word)) != notEqual);
      break;
    case QSCRIPT_TYPE_FLOAT:
      r = IsFloatText(text) && ((FloatValue(text) == std::bit_cast<float>(right->word)) != notEqual);
      break;
    default:
      return false;
  }
  // Must follow the comparison, since it swaps away the string that text refers to. The right
  // operand is then on top and is replaced by the result.
  stack->PopString(&held);
  return stack->ReplaceTop(QSCRIPT_TYPE_INT, static_cast<uint32_t>(r));
}
