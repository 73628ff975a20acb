// The script language's float (type id 10002): IEEE single precision.
//
// Right operands: float and int (converted to float); "/" and "%" count a
// divisor of 0 as 1. Comparisons and or/and give int 1 or 0. Converts from
// float, int and decimal strings ("-1.5"; other strings give 0.0).
//
// Thread: see QScriptStackTypeBase.
#pragma once

#include <engine/script/qscriptstacktypebase.h>

class QScriptStackTypeFloat : public QScriptStackTypeBase {
 public:
  QScriptStackTypeFloat();

  qstring GetName() const override { return "float"; }
  bool IsShareable() const override { return true; }
  qstring GetComment() const override { return "Basic float type."; }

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

  float GetValue() const { return held; }
  void SetValue(float v) { held = v; }

 protected:
  bool Binary(int op) override;

 private:
  float held = 0.0f;
};
