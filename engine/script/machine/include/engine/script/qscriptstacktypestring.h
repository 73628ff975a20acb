// The script language's string (type id 10004): 8-bit text of at most
// QSCRIPT_MAX_STRING characters, without NUL bytes.
//
// Operators (left operand string): "+" appends a string, the "%d" text of
// an int or the "%f" text of a float; "==" and "!=" compare with a string
// byte for byte, and with a number by value when the string reads as one:
// decimal digits only for an int (so '-12' == -12 gives 0, as the language
// always had it), an optional '-' and one '.' for a float; a string that
// does not read as a number equals no number and differs from none (both
// give 0). Every other operator is refused, and so is the string as a
// condition. Converts from float ("%f"), int ("%d") and string.
//
// Thread: see QScriptStackTypeBase.
#pragma once

#include <engine/script/qscriptstacktypebase.h>

#include <string>

class QScriptStackTypeString : public QScriptStackTypeBase {
 public:
  QScriptStackTypeString();

  qstring GetName() const override { return "string"; }
  bool IsShareable() const override { return true; }
  qstring GetComment() const override { return "Basic string type."; }

  bool AddVar(int varId, int section) override { return WordAddVar(varId, section); }
  bool RemoveVar(int varId) override { return WordRemoveVar(varId); }
  bool PushVar(int varId) override;
  bool PopAt(int depth) override;
  bool Pop() override;
  bool CopyAt(int depth) override { return StackCopyAt(depth); }
  bool CopyTop() override { return StackCopyAt(0); }
  // Pushes the text last popped (reading a variable does not change it).
  bool PushValue() override;

  bool Convert() override;
  bool PushConst(QByteReader& code) override;
  bool Assign(int varId) override;

  bool OpAdd() override;
  bool OpEqual() override { return Compare(false); }
  bool OpNotEqual() override { return Compare(true); }

  const std::string& GetValue() const { return held; }
  void SetValue(const std::string& v) { held = v; }

 private:
  bool Compare(bool notEqual);

  std::string held;
};
