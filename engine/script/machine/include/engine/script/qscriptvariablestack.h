// The variables of one virtual machine, addressed by the ids the compiler
// gave them, in three sections: local (0), global (1) and shared (2). A
// shared variable, once the owner has attached the engine's shared variable
// stack, keeps its value there; this stack keeps only its entry.
//
// Frames: Lock() puts a mark at the current end of the local section;
// lookups of local variables begin at the last mark, so the locals of an
// outer frame are invisible until Unlock(). Global and shared variables are
// always visible. Within the visible range the oldest entry of an id wins,
// local before global before shared.
//
// At most 64,000 bytes (4 a value, 16 a string). A new value is counted at
// the current end of the used bytes; removing a variable gives its bytes
// back only when it is the newest one, else it warns and the bytes stay
// counted for the life of the stack.
//
// Reads and writes are typed: a variable is never read or written as a
// value of another type (an array offset that leaves its array reaches
// whatever variable has that id, and fails on a type that differs).
//
// The generation counts changes of what a lookup can find (variables added
// or removed, lock marks, pinning, the shared stack attached): a lookup's
// answer stays valid while the generation is unchanged, which lets the
// virtual machine keep the places of the variables its code names. Values
// stored in place do not change it. The outer generation counts the
// changes among them that touch the global and shared sections (or the
// shared stack or pinning).
//
// Thread: the one that drives the owning virtual machine.
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptstackbase.h>
#include <engine/script/qscriptstringpool.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QScriptFileTable;
class QScriptSharedVariableStack;

class QScriptVariableStack : public QScriptStackBase {
 public:
  struct Entry {
    int32_t size;      // 4, or 16 for a string
    int32_t location;  // byte offset at which the value is counted
    int32_t type;      // type id
    int32_t varId;
    uint32_t word;  // int, float bits, handle, or string pool slot
  };
  // Answer of a set.
  enum SetAnswer {
    SET_STORED,   // stored (or handed to the shared stack, which may refuse it)
    SET_MISSING,  // no variable of that id: nothing stored
    SET_REFUSED,  // the variable holds another type: nothing stored
  };

  QScriptVariableStack();
  ~QScriptVariableStack() override;

  void SetSharedStack(QScriptSharedVariableStack* shared_) {
    shared = shared_;
    generation++;
    outerGeneration++;
  }
  QScriptSharedVariableStack* GetSharedStack() const { return shared; }
  void SetFiles(QScriptFileTable* files_) { files = files_; }
  QScriptFileTable* GetFiles() const { return files; }

  // Creates a variable with its type's zero value (0, 0.0, "", null) in a
  // section. A shared variable is also declared in the attached shared
  // stack. An id that exists already is not checked for: the new entry is
  // added beside it. False when full or for another section.
  bool Add(int varId, int typeId, int section) {
    // Inline, a function's 4-byte local (every call declares its own).
    if (section == QSCRIPT_SECTION_LOCAL && typeId != QSCRIPT_TYPE_STRING &&
        used + QSCRIPT_WORD_SIZE <= MAX_BYTES && local.size() < local.capacity()) {
      AppendLocal(varId, typeId, 0);
      used += QSCRIPT_WORD_SIZE;
      generation++;
      foundSection = QSCRIPT_SECTION_LOCAL;
      foundIndex = static_cast<int>(local.size()) - 1;
      return true;
    }
    return AddEntry(varId, typeId, section);
  }
  // Whether a variable of that id is visible; the entry is remembered.
  bool Find(int varId);
  // Section and entry of the last successful Find (or lookup).
  int GetFoundSection() const { return foundSection; }
  int GetFoundIndex() const { return foundIndex; }

  // Typed reads: false when absent or of another type.
  bool GetWord(int varId, int typeId, uint32_t* word) {
    const Entry* e = Lookup(varId);
    if (!e || e->type != typeId || typeId == QSCRIPT_TYPE_STRING) return false;
    if (InShared()) return SharedGetWord(typeId, varId, word);
    *word = e->word;
    return true;
  }
  bool GetString(int varId, std::string* text);
  // The text of a string variable (from the shared stack for a shared one);
  // null when absent or of another type. Valid until the next change of
  // the variables.
  const std::string* StringValue(int varId);
  // Typed writes.
  SetAnswer SetWord(int varId, int typeId, uint32_t word) {
    Entry* e = Lookup(varId);
    if (!e) return SET_MISSING;
    if (e->type != typeId || typeId == QSCRIPT_TYPE_STRING) return SET_REFUSED;
    if (InShared()) return SharedSetWord(typeId, varId, word);
    e->word = word;
    return SET_STORED;
  }
  SetAnswer SetString(int varId, const char* text, size_t len);
  // Removes the variable (a shared one drops its reference in the shared
  // stack); false when absent.
  bool RemoveStackSection(int varId) {
    // Inline, the newest local when it is a 4-byte value (the end of a
    // function's frame).
    if (pinSection < 0 && !local.empty()) {
      const Entry* e = Lookup(varId);
      if (e == &local.back() && e->type != QSCRIPT_TYPE_STRING && e->location + e->size == used) {
        used -= e->size;
        local.pop_back();
        generation++;
        foundSection = -1;
        foundIndex = -1;
        return true;
      }
    }
    return RemoveEntry(varId);
  }

  void Lock() {
    locks.push_back(static_cast<int>(local.size()));
    frameStart = locks.back();
    generation++;
  }
  void Unlock() {
    if (!locks.empty()) locks.pop_back();
    frameStart = locks.empty() ? 0 : locks.back();
    generation++;
  }
  void ClearLocks() {
    locks.clear();
    frameStart = 0;
    generation++;
  }
  const std::vector<int>& GetLocks() const { return locks; }

  const std::vector<Entry>& Section(int section) const;
  int Count() const { return static_cast<int>(local.size() + global.size() + sharedSection.size()); }
  const std::string& StringOf(const Entry& e) const { return strings.At(static_cast<int>(e.word)); }
  // The most recently created variable (its value lies highest in the used
  // bytes); false when there is none. Pinning it makes every lookup of its
  // id find exactly that entry until Unpin(), so that a variable that shares
  // its id with older ones (recursion) can be removed newest first.
  bool Newest(int* section, int* index) const;
  void Pin(int section, int index) {
    pinSection = section;
    pinIndex = index;
    generation++;
    outerGeneration++;
  }
  void Unpin() {
    pinSection = -1;
    generation++;
    outerGeneration++;
  }

  // Changes with every change of what a lookup can find (see above).
  uint64_t Generation() const { return generation; }

  // "-- Vars --", the global, local and shared sections, "-- Vars end --",
  // then the lock marks, through qdbg.
  void Dump() const;

 private:
  // The machine's decoded code keeps the places of variables between
  // lookups (valid while the generation stays); the machine reads and
  // writes them in place.
  friend class QScriptMachineCode;

  // For the machine's joined function entry: Lock, then Add of a 4-byte
  // local holding word, when both can be done in place (false, with
  // nothing done, otherwise).
  bool EnterFrame(int varId, int typeId, uint32_t word) {
    if (pinSection >= 0 || used + QSCRIPT_WORD_SIZE > MAX_BYTES || local.size() == local.capacity() ||
        locks.size() == locks.capacity())
      return false;
    const int n = static_cast<int>(local.size());
    locks.push_back(n);
    frameStart = n;
    AppendLocal(varId, typeId, word);
    used += QSCRIPT_WORD_SIZE;
    generation++;
    foundSection = QSCRIPT_SECTION_LOCAL;
    foundIndex = n;
    return true;
  }
  // For the machine's joined function exit: RemoveStackSection of varId,
  // then Unlock, when the innermost frame holds that one 4-byte local at
  // the top of the bytes (false, with nothing done, otherwise). typeId:
  // the type the local must have, or 0 for any but a string. Answers the
  // local's last word.
  bool LeaveFrame(int varId, int typeId, uint32_t* word) {
    const size_t n = local.size();
    if (pinSection >= 0 || locks.empty() || n != static_cast<size_t>(frameStart) + 1) return false;
    const Entry& e = local[n - 1];
    if (e.varId != varId || (typeId ? e.type != typeId : e.type == QSCRIPT_TYPE_STRING) ||
        e.location + e.size != used)
      return false;
    *word = e.word;
    used -= e.size;
    local.pop_back();
    locks.pop_back();
    frameStart = locks.empty() ? 0 : locks.back();
    generation += 2;
    foundSection = -1;
    foundIndex = -1;
    return true;
  }
  // Appends a 4-byte local at the top, room checked by the caller. Filled
  // field by field in place: copied from a temporary, the entry kept the
  // vector's append out of line on every call of a script function.
  void AppendLocal(int varId, int typeId, uint32_t word) {
    Entry& e = local.emplace_back();
    e.size = QSCRIPT_WORD_SIZE;
    e.location = used;
    e.type = typeId;
    e.varId = varId;
    e.word = word;
  }
  bool AddEntry(int varId, int typeId, int section);
  bool RemoveEntry(int varId);
  std::vector<Entry>& SectionRef(int section) {
    return section == QSCRIPT_SECTION_LOCAL    ? local
           : section == QSCRIPT_SECTION_GLOBAL ? global
                                               : sharedSection;
  }
  // The visible entry of the id (null when none); sets the found place.
  // Inline: every variable access of a running script comes through here.
  Entry* Lookup(int varId) {
    if (pinSection >= 0) {
      Entry* pinned = PinnedEntry(varId);
      if (pinned) return pinned;
    }
    // A mark past the end of the locals (outer locals removed by a pinned
    // removal) leaves no local visible.
    size_t i = static_cast<size_t>(frameStart);
    for (; i < local.size(); i++)
      if (local[i].varId == varId) return Found(QSCRIPT_SECTION_LOCAL, i, &local[i]);
    for (i = 0; i < global.size(); i++)
      if (global[i].varId == varId) return Found(QSCRIPT_SECTION_GLOBAL, i, &global[i]);
    for (i = 0; i < sharedSection.size(); i++)
      if (sharedSection[i].varId == varId) return Found(QSCRIPT_SECTION_SHARED, i, &sharedSection[i]);
    return nullptr;
  }
  Entry* Found(int section, size_t index, Entry* e) {
    foundSection = section;
    foundIndex = static_cast<int>(index);
    return e;
  }
  Entry* PinnedEntry(int varId);
  bool InShared() const { return foundSection == QSCRIPT_SECTION_SHARED && shared; }
  bool SharedGetWord(int typeId, int varId, uint32_t* word);
  SetAnswer SharedSetWord(int typeId, int varId, uint32_t word);

  QScriptSharedVariableStack* shared = nullptr;
  QScriptFileTable* files = nullptr;
  std::vector<Entry> local;
  std::vector<Entry> global;
  std::vector<Entry> sharedSection;
  int foundSection = -1;
  int foundIndex = -1;
  int pinSection = -1;
  int pinIndex = -1;
  std::vector<int> locks;
  int frameStart = 0;  // the last lock mark, 0 without one
  uint64_t generation = 0;
  uint64_t outerGeneration = 0;
  QScriptStringPool strings{MAX_BYTES / QSCRIPT_STRING_SIZE};
};
