/*
 * Keeps script variables that several users share, each stored once under its id with a reference
 * count. Every lookup goes through one linear search that also moves the cursor to the hit. Plain
 * values live in the entry's word; for a string the word is a slot number in the string pool, so
 * string reads and writes take a detour through that pool. Writes may raise two marks, one on the
 * entry and one on the whole stack, which stay up until they are cleared together.
 */
#include <engine/script/qscriptsharedvariablestack.h>

#include <tessel/qdebug.h>

QScriptSharedVariableStack::QScriptSharedVariableStack() {
  // This is capacity, not a limit: a larger stack reallocates, so references to entries must not
  // be kept across an Add.
  entries.reserve(100);
}

QScriptSharedVariableStack::~QScriptSharedVariableStack() = default;

// On a miss the cursor keeps its old position; only the -1 tells the caller.
int QScriptSharedVariableStack::Index(int varId) {
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].varId == varId) {
      cursor = static_cast<int>(i);
      return cursor;
    }
  }
  return -1;
}

bool QScriptSharedVariableStack::Find(int varId) {
  return Index(varId) >= 0;
}

// Adding a known id of the same type uses no room and only counts one more reference, which a
// matching Remove must give back.
bool QScriptSharedVariableStack::Add(int typeId, int varId) {
  int i = Index(varId);
  if (i >= 0) {
    Entry& e = entries[static_cast<size_t>(i)];
    if (e.type != typeId) {
      qwarn("Value type mismatch in shared variable stack. Aborting Add.");
      return false;
    }
    e.refCount++;
    return true;
  }
  const int size = QScriptValueSize(typeId);
  // Room is checked before a pool slot is taken, so this refusal has nothing to release.
  if (!CheckStackSize(size)) return false;
  uint32_t word = 0;
  if (typeId == QSCRIPT_TYPE_STRING) {
    int slot = strings.Take();
    if (slot < 0) return false;
    word = static_cast<uint32_t>(slot);
  }
  entries.push_back(Entry{size, used, typeId, varId, 1, 1, word});
  used += size;
  cursor = static_cast<int>(entries.size()) - 1;
  return true;
}

bool QScriptSharedVariableStack::GetWord(int typeId, int varId, uint32_t* word) {
  int i = Index(varId);
  if (i < 0) return false;
  const Entry& e = entries[static_cast<size_t>(i)];
  if (e.type != typeId || typeId == QSCRIPT_TYPE_STRING) {
    qwarn("Value type mismatch in shared variable stack. Aborting stackpush.");
    return false;
  }
  *word = e.word;
  return true;
}

bool QScriptSharedVariableStack::GetString(int varId, std::string* text) {
  const std::string* value = StringValue(varId);
  if (!value) return false;
  *text = *value;
  return true;
}

// Returns the pooled string itself, not a copy; GetString is the copying form. A missing variable
// gives null silently, a wrong type gives null with a warning.
const std::string* QScriptSharedVariableStack::StringValue(int varId) {
  int i = Index(varId);
  if (i < 0) return nullptr;
  const Entry& e = entries[static_cast<size_t>(i)];
  if (e.type != QSCRIPT_TYPE_STRING) {
    qwarn("Value type mismatch in shared variable stack. Aborting stackpush.");
    return nullptr;
  }
  return &StringOf(e);
}

int QScriptSharedVariableStack::SetIndex(int typeId, int varId, int size) {
  if (!CheckStackSize(size)) return -1;
  int i = Index(varId);
  if (i < 0) {
    qwarn("Variablestack::Set() Variable %d does not exist, skipping set.", varId);
    return -1;
  }
  if (entries[static_cast<size_t>(i)].type != typeId) {
    qwarn("Value type mismatch in shared variable stack. Aborting set.");
    return -1;
  }
  return i;
}

bool QScriptSharedVariableStack::SetWord(int typeId, int varId, uint32_t word, bool mark) {
  // A raw word here would overwrite the slot number and lose the pooled string.
  if (typeId == QSCRIPT_TYPE_STRING) return false;
  int i = SetIndex(typeId, varId, QSCRIPT_WORD_SIZE);
  if (i < 0) return false;
  Entry& e = entries[static_cast<size_t>(i)];
  if (mark) {
    e.changed = 1;
    changed = 1;
  }
  e.word = word;
  return true;
}

bool QScriptSharedVariableStack::SetString(int varId, const char* text, size_t len, bool mark) {
  int i = SetIndex(QSCRIPT_TYPE_STRING, varId, QSCRIPT_STRING_SIZE);
  if (i < 0) return false;
  Entry& e = entries[static_cast<size_t>(i)];
  if (mark) {
    e.changed = 1;
    changed = 1;
  }
  strings.At(static_cast<int>(e.word)).assign(text, len);
  return true;
}

// After two Adds of one id, the first Remove lowers the count from 2 to 1 and keeps the value; the
// second erases it.
bool QScriptSharedVariableStack::Remove(int typeId, int varId) {
  int i = Index(varId);
  if (i < 0) return false;
  Entry& e = entries[static_cast<size_t>(i)];
  if (e.type != typeId) {
    qwarn("Value type mismatch in shared variable stack. Aborting remove.");
    return false;
  }
  if (--e.refCount > 0) return true;
  // The slot must be released before the erase, which destroys the only record of its number.
  if (e.type == QSCRIPT_TYPE_STRING) strings.Release(static_cast<int>(e.word));
  entries.erase(entries.begin() + i);
  // Erasing shifts later entries down, so the old cursor could point at another variable.
  cursor = -1;
  if (entries.empty()) used = 0;
  return true;
}

void QScriptSharedVariableStack::ClearChanged() {
  for (Entry& e : entries) e.changed = 0;
  changed = 0;
}
