/*
 * Gives the value types their common ground: default operations that answer false for whatever a
 * type does not support, and helpers for types whose value fits one word. The helpers move words
 * between the bound operand stack and variable stack under the object's own typeId. Most of them
 * answer false while a stack they need is unbound.
 */
#include <engine/script/qscriptstacktypebase.h>

#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>

QScriptStackTypeBase::~QScriptStackTypeBase() = default;

bool QScriptStackTypeBase::Convert() {
  return false;
}

bool QScriptStackTypeBase::PushConst(QByteReader& code) {
  (void)code;
  return false;
}

bool QScriptStackTypeBase::PopCondition(bool* condition) {
  *condition = false;
  return false;
}

bool QScriptStackTypeBase::Assign(int varId) {
  (void)varId;
  return false;
}

bool QScriptStackTypeBase::Binary(int op) {
  (void)op;
  return false;
}

bool QScriptStackTypeBase::WordAddVar(int varId, int section) {
  return vars && vars->Add(varId, typeId, section);
}

bool QScriptStackTypeBase::WordRemoveVar(int varId) {
  return vars && vars->RemoveStackSection(varId);
}

bool QScriptStackTypeBase::WordPushVar(int varId, uint32_t* held) {
  // The variable is read first, so held may already be changed when the push itself fails.
  if (!vars || !stack || !vars->GetWord(varId, typeId, held)) return false;
  return stack->PushWord(typeId, *held);
}

bool QScriptStackTypeBase::WordPopAt(int depth, uint32_t* held) {
  // Checked before the removal, so an entry of another type stays where it is.
  if (!stack || stack->TypeAt(depth) != typeId) return false;
  return stack->RemoveAt(depth, held, nullptr);
}

bool QScriptStackTypeBase::WordPop(uint32_t* held) {
  return stack && stack->PopWord(typeId, held);
}

bool QScriptStackTypeBase::WordPushValue(uint32_t held) {
  return stack && stack->PushWord(typeId, held);
}

bool QScriptStackTypeBase::StackCopyAt(int depth) {
  return stack && stack->CopyAt(depth);
}

// The caller must have made sure that a stack is bound, that it is not empty and that its top has
// this type; Top() is used here unchecked.
bool QScriptStackTypeBase::WordAssignTop(int varId) {
  if (!vars) return false;
  return vars->SetWord(varId, typeId, stack->Top()->word) != QScriptVariableStack::SET_REFUSED;
}
