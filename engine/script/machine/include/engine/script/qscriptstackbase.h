// Base of the three script stacks (operand, variable and shared variable
// stack): the number of bytes their values occupy, counted the way the
// script language counts them (4 bytes a value, 16 a string), and the
// 64,000-byte limit of the variable stacks. Values themselves live in each
// stack's entries; strings in a string pool beside them.
#pragma once

class QScriptStackBase {
 public:
  static constexpr int MAX_BYTES = 64000;

  QScriptStackBase() = default;
  virtual ~QScriptStackBase() = default;
  QScriptStackBase(const QScriptStackBase&) = delete;
  QScriptStackBase& operator=(const QScriptStackBase&) = delete;

  int GetUsed() const { return used; }
  // True when size more bytes fit below MAX_BYTES; else reports "Maximum
  // stack size reached" with the sum and the limit and answers false.
  bool CheckStackSize(int size) const;

 protected:
  int used = 0;
};
