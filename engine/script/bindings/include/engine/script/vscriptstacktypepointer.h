// VScriptStackTypePointer<T>: a script value type whose values are engine
// objects of class T (a body, a car, a movable, a node, a texture, a car
// model). The value a script holds is a VScriptHandles handle (0: none),
// never the address, so a value kept after its object went away no longer
// resolves instead of reaching freed memory.
//
// Values can be declared, moved, copied, assigned from values of the same
// type, compared for equality (with a value of the same type, or with the
// int 0 to test for "none") and used as conditions (a live object is true).
// Everything else (other assignments, arithmetic, ordering, conversions,
// constants, shared declarations) is refused, which fails the instruction.
//
// Thread: the one that runs the scripts (see QScriptStackTypeBase).
#pragma once

#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptstacktypebase.h>
#include <engine/script/vscripthandles.h>

template <class T>
class VScriptStackTypePointer : public QScriptStackTypeBase {
 public:
  // handles_: the table the values are handles of (borrowed; may be null,
  // then every non-zero value counts as true).
  VScriptStackTypePointer(const char* name_, int typeId_, const char* comment_,
                          const VScriptHandles* handles_ = nullptr)
      : QScriptStackTypeBase(typeId_), name(name_), comment(comment_), handles(handles_) {}

  qstring GetName() const override { return name; }
  qstring GetComment() const override { return comment; }

  bool AddVar(int varId, int section) override {
    held = 0;
    return WordAddVar(varId, section);
  }
  bool RemoveVar(int varId) override { return WordRemoveVar(varId); }
  bool PushVar(int varId) override { return WordPushVar(varId, &held); }
  bool PopAt(int depth) override { return WordPopAt(depth, &held); }
  bool Pop() override { return WordPop(&held); }
  bool CopyAt(int depth) override { return StackCopyAt(depth); }
  bool CopyTop() override { return StackCopyAt(0); }
  bool PushValue() override { return WordPushValue(held); }
  bool PopCondition(bool* condition) override {
    if (!WordPop(&held)) return false;
    *condition = held != 0 && (!handles || handles->IsLive(held));
    return true;
  }
  bool Assign(int varId) override {
    if (!stack || stack->TopType() != typeId) return false;
    held = stack->Top()->word;
    return WordAssignTop(varId);
  }
  bool OpEqual() override { return Compare(false); }
  bool OpNotEqual() override { return Compare(true); }
  bool OpOr() override { return Logical(false); }
  bool OpAnd() override { return Logical(true); }

  // The held value (the last popped, read or pushed handle).
  uint32_t GetHeld() const { return held; }

 private:
  // The right operand must be a value of this type or an int (0 stands for
  // "none"); other types are refused and nothing is removed.
  bool RightOperand(uint32_t* right) const {
    const int t = stack ? stack->TypeBelowTop() : QSCRIPT_TYPE_NONE;
    if (t != typeId && t != QSCRIPT_TYPE_INT) return false;
    *right = stack->At(1)->word;
    return true;
  }
  bool Compare(bool notEqual) {
    uint32_t right;
    if (!RightOperand(&right) || !WordPop(&held)) return false;
    stack->Drop();
    return stack->PushInt((held == right) != notEqual ? 1 : 0);
  }
  bool Logical(bool isAnd) {
    uint32_t right;
    if (!RightOperand(&right) || !WordPop(&held)) return false;
    stack->Drop();
    const bool a = held != 0, b = right != 0;
    return stack->PushInt((isAnd ? a && b : a || b) ? 1 : 0);
  }

  qstring name;
  qstring comment;
  const VScriptHandles* handles;
  uint32_t held = 0;
};
