// A value type of the script language: the object that carries out nearly
// every instruction of the virtual machine for values of its type id. The
// machine finds the type object (by the type id in the code, or by the type
// id of a value on the operand stack) and calls one of the 30 operations
// below; the basic types (int, float, string, file) and the engine's object
// types implement them.
//
// Operators (OpAdd to OpAnd) work on the two top values of the operand
// stack: the LEFT operand is the top value, whose type object is called;
// the RIGHT operand is the value beneath it. Both are removed and the
// result is pushed. A refused operand combination answers false and leaves
// the stack as it was; the machine then ends the run as a runtime error.
//
// Each type holds the value it last popped, read or pushed ("held"), which
// PushValue pushes again.
//
// Thread: type objects are shared by all virtual machines of a registry and
// keep the stacks of the machine that last bound them (BindStacks), so only
// one machine of a registry may run at a time, on the thread that steps the
// simulation.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class QByteReader;
class QScriptStack;
class QScriptVariableStack;

class QScriptStackTypeBase {
 public:
  explicit QScriptStackTypeBase(int typeId_) : typeId(typeId_) {}
  virtual ~QScriptStackTypeBase();  // slot 0
  QScriptStackTypeBase(const QScriptStackTypeBase&) = delete;
  QScriptStackTypeBase& operator=(const QScriptStackTypeBase&) = delete;

  // Slots 1 to 4: what the compiler and the documentation ask.
  virtual qstring GetName() const = 0;
  virtual int GetTypeId() const { return typeId; }
  // Whether variables of the type may be declared shared (default: no).
  virtual bool IsShareable() const { return false; }
  virtual qstring GetComment() const = 0;

  // Slots 5 to 12: moving values. Depths count from the top (below 1: the
  // top).
  virtual bool AddVar(int varId, int section) = 0;  // with the type's zero value
  virtual bool RemoveVar(int varId) = 0;
  virtual bool PushVar(int varId) = 0;  // a copy of the variable's value
  virtual bool PopAt(int depth) = 0;    // into held
  virtual bool Pop() = 0;               // the top value into held
  virtual bool CopyAt(int depth) = 0;   // pushes a copy, with the copy's own type
  virtual bool CopyTop() = 0;
  virtual bool PushValue() = 0;  // pushes held

  // Slot 13: converts the top value to this type in place (default: refused).
  virtual bool Convert();
  // Slot 14: reads a constant from the code at its read position and pushes
  // it (default: the type has no constants).
  virtual bool PushConst(QByteReader& code);
  // Slot 15: pops the top value and gives its truth value. Default: refused,
  // so a value without a truth value (a string) fails the instruction that
  // asks, instead of leaving its operand on the stack for later pops.
  virtual bool PopCondition(bool* condition);
  // Slot 16: pops the top value (converted to this type where the type
  // allows), stores it in the variable and pushes the stored value again.
  // A variable that does not exist stores nothing; one of another type
  // refuses. Default: refused.
  virtual bool Assign(int varId);

  // Slots 17 to 29: the operators. Default: Binary with the operator's
  // opcode, which refuses unless a type defines it.
  virtual bool OpAdd() { return Binary(2); }
  virtual bool OpSub() { return Binary(3); }
  virtual bool OpMul() { return Binary(4); }
  virtual bool OpDiv() { return Binary(5); }
  virtual bool OpMod() { return Binary(6); }
  virtual bool OpEqual() { return Binary(7); }
  virtual bool OpNotEqual() { return Binary(8); }
  virtual bool OpLess() { return Binary(9); }
  virtual bool OpGreater() { return Binary(10); }
  virtual bool OpLessEqual() { return Binary(11); }
  virtual bool OpGreaterEqual() { return Binary(12); }
  virtual bool OpOr() { return Binary(13); }
  virtual bool OpAnd() { return Binary(14); }

  // The stacks the operations work on; a null argument leaves that binding.
  void BindStacks(QScriptStack* stack_, QScriptVariableStack* vars_) {
    if (stack_) stack = stack_;
    if (vars_) vars = vars_;
  }
  // Drops bindings to stacks that are going away.
  void UnbindStacks(const QScriptStack* stack_, const QScriptVariableStack* vars_) {
    if (stack == stack_) stack = nullptr;
    if (vars == vars_) vars = nullptr;
  }
  QScriptStack* GetStack() const { return stack; }
  QScriptVariableStack* GetVariableStack() const { return vars; }

 protected:
  // All operators of a type in one place, by opcode (2 to 12; 13 for or,
  // 14 for and). Default: refused.
  virtual bool Binary(int op);

  // The common operations of a type whose values are one 32-bit word (int,
  // float, file and engine object handles), on the bound stacks. Each checks
  // that the value it takes is of this type.
  bool WordAddVar(int varId, int section);
  bool WordRemoveVar(int varId);
  bool WordPushVar(int varId, uint32_t* held);
  bool WordPopAt(int depth, uint32_t* held);
  bool WordPop(uint32_t* held);
  bool WordPushValue(uint32_t held);
  bool StackCopyAt(int depth);
  // Stores the top value (already of this type) in the variable, leaving it
  // on the stack; false when the variable holds another type.
  bool WordAssignTop(int varId);

  QScriptStack* stack = nullptr;
  QScriptVariableStack* vars = nullptr;
  int typeId;
};
