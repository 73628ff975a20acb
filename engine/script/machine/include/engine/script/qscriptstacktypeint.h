// The script language's int (type id 10003): 32-bit two's complement,
// wrapping on overflow.
//
// As the language has always computed them (kept for existing scripts):
// an int divided by an int is computed in single precision and truncated
// toward zero (16777217 / 1 gives 16777216); a divisor or modulus of 0 (or
// 0.0) counts as 1; with a float right operand the arithmetic is done in
// single precision and truncated back to an int. Float to int conversions
// truncate toward zero; NaN and values beyond the int range give
// -2147483648. INT_MIN % -1 gives 0.
//
// Right operands: float, int, and for "+" a string (the "%d" text of the
// left operand followed by the string). Converts from float, int and
// strings of decimal digits (other strings give 0).
//
// Thread: see QScriptStackTypeBase.
#pragma once

#include <engine/script/qscriptstacktypebase.h>

class QScriptStackTypeInt : public QScriptStackTypeBase {
 public:
  QScriptStackTypeInt();

  qstring GetName() const override { return "int"; }
  bool IsShareable() const override { return true; }
  qstring GetComment() const override { return "Basic integer type."; }

  bool AddVar(int varId, int section) override { return WordAddVar(varId, section); }
  bool RemoveVar(int varId) override { return WordRemoveVar(varId); }
  bool PushVar(int varId) override;
  bool PopAt(int depth) override;
  bool Pop() override;
  bool CopyAt(int depth) override { return StackCopyAt(depth); }
  bool CopyTop() override { return StackCopyAt(0); }
  bool PushValue() override;

  bool Convert() override;
  bool PushConst(QByteReader& code) override;
  bool PopCondition(bool* condition) override;
  bool Assign(int varId) override;

  int32_t GetValue() const { return held; }
  void SetValue(int32_t v) { held = v; }

 protected:
  bool Binary(int op) override;

 private:
  int32_t held = 0;
};
