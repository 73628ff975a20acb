// The variables that scripts declare shared: one stack for all scripts of
// the engine (the script manager owns it and attaches it to every machine's
// variable stack). Each variable carries a reference count (one per script
// that declared it) and a changed flag, and the stack a changed flag of its
// own, so that the engine can send changed values over the network.
//
// At most 64,000 bytes (4 a value, 16 a string); the bytes are given back
// only when the last variable goes. Type mismatches between scripts that
// declare the same id are reported and refused.
//
// Thread: the one that steps the simulation (scripts and the network
// packing of shared variables run there).
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptstackbase.h>
#include <engine/script/qscriptstringpool.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QScriptSharedVariableStack : public QScriptStackBase {
 public:
  struct Entry {
    int32_t size;      // 4, or 16 for a string
    int32_t location;  // byte offset at which the value was counted
    int32_t type;      // type id
    int32_t varId;
    uint8_t changed;   // set by marked sets
    int32_t refCount;  // scripts that declared it
    uint32_t word;     // int, float bits, or string pool slot
  };

  QScriptSharedVariableStack();
  ~QScriptSharedVariableStack() override;

  // Whether the id exists (the entry is remembered for the next operation).
  bool Find(int varId);
  // Declares the variable with its type's zero value: a new id gets
  // reference count 1 and its changed flag set; an existing id of the same
  // type one more reference (its value stays); another type is refused.
  bool Add(int typeId, int varId);
  bool GetWord(int typeId, int varId, uint32_t* word);
  bool GetString(int varId, std::string* text);
  // The text of a string variable, null (reported for another type) when
  // it cannot be read.
  const std::string* StringValue(int varId);
  // Stores a value; with mark, the variable's and the stack's changed flags
  // are set. Refused (reported) when full, absent or of another type.
  bool SetWord(int typeId, int varId, uint32_t word, bool mark);
  bool SetString(int varId, const char* text, size_t len, bool mark);
  // Drops one reference; the last one removes the variable.
  bool Remove(int typeId, int varId);
  // Clears every variable's changed flag and the stack's.
  void ClearChanged();

  bool IsChanged() const { return changed != 0; }
  int Count() const { return static_cast<int>(entries.size()); }
  // Entries in the order the variables were first added.
  const Entry& EntryAt(int i) const { return entries[static_cast<size_t>(i)]; }
  const std::string& StringOf(const Entry& e) const { return strings.At(static_cast<int>(e.word)); }

 private:
  // Index of the variable, -1 when absent; remembered as the cursor.
  int Index(int varId);
  // Index of the variable for a set of the given type, -1 (reported) when
  // the stack is full, the id absent or the type another.
  int SetIndex(int typeId, int varId, int size);

  int changed = 0;
  int cursor = -1;
  std::vector<Entry> entries;
  QScriptStringPool strings{MAX_BYTES / QSCRIPT_STRING_SIZE};
};
