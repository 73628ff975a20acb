/*
 * Handles script values that are file handles, kept as plain words with 0 meaning no file.
 * Removing a variable closes its file first, and as a condition a handle is true only while the
 * file table reports it live.
 */
#include <engine/script/qscriptstacktypefile.h>

#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>

QScriptStackTypeFile::QScriptStackTypeFile() : QScriptStackTypeBase(QSCRIPT_TYPE_FILE) {}

bool QScriptStackTypeFile::RemoveVar(int varId) {
  if (!vars) return false;
  uint32_t handle = 0;
  if (vars->GetWord(varId, QSCRIPT_TYPE_FILE, &handle) && handle != 0) {
    if (vars->GetFiles()) vars->GetFiles()->Close(handle);
    // The variable must not go on naming a handle that has just been closed.
    vars->SetWord(varId, QSCRIPT_TYPE_FILE, 0);
  }
  return WordRemoveVar(varId);
}

bool QScriptStackTypeFile::PopCondition(bool* condition) {
  uint32_t handle;
  if (!WordPop(&handle)) return false;
  held = handle;
  *condition = stack->GetFiles() && stack->GetFiles()->IsLive(handle);
  return true;
}

bool QScriptStackTypeFile::Assign(int varId) {
  const QScriptStack::Entry* top = stack ? stack->Top() : nullptr;
  if (!top || top->type != QSCRIPT_TYPE_FILE || !WordAssignTop(varId)) return false;
  held = top->word;
  return true;
}
