// The script language's file (type id 10005): a handle into the files the
// machine's scripts opened (QScriptFileTable), 0 for no file. Removing a
// file variable closes its file and makes every copy of the value stale;
// popping a file value from the stack does not close it. A file is true as
// a condition while it is held open by its variable.
//
// No operators, conversions or constants; assignment accepts files only;
// not shareable.
//
// Thread: see QScriptStackTypeBase.
#pragma once

#include <engine/script/qscriptstacktypebase.h>

class QScriptStackTypeFile : public QScriptStackTypeBase {
 public:
  QScriptStackTypeFile();

  qstring GetName() const override { return "file"; }
  qstring GetComment() const override { return "Read and Write from/to a file."; }

  bool AddVar(int varId, int section) override { return WordAddVar(varId, section); }
  bool RemoveVar(int varId) override;
  bool PushVar(int varId) override { return WordPushVar(varId, &held); }
  bool PopAt(int depth) override { return WordPopAt(depth, &held); }
  bool Pop() override { return WordPop(&held); }
  bool CopyAt(int depth) override { return StackCopyAt(depth); }
  bool CopyTop() override { return StackCopyAt(0); }
  bool PushValue() override { return WordPushValue(held); }

  bool PopCondition(bool* condition) override;
  bool Assign(int varId) override;

  uint32_t GetValue() const { return held; }
  void SetValue(uint32_t handle) { held = handle; }

 private:
  uint32_t held = 0;
};
