// The operand stack of one virtual machine: the temporary values of
// expressions and the arguments and results of external functions, at most
// 640 bytes (160 ints or floats, 40 strings). Each entry carries its type id;
// a 4-byte value (int, float, file or engine object handle) is held in the
// entry's word, a string in the stack's string pool (the word is its slot).
//
// Pushes beyond 640 bytes are refused with "Maximum stack size reached (640
// bytes)." and answer false. Pops are typed: a pop that does not match the
// type of the top value removes nothing and answers false, so a value is
// never read as another kind. Depths count from the top: depth 0 (and any
// depth below 1) is the top value.
//
// Thread: the one that drives the owning virtual machine.
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptstackbase.h>
#include <engine/script/qscriptstringpool.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

class qstring;
class QScriptFileTable;

class QScriptStack : public QScriptStackBase {
 public:
  // The operand stack's own limit (the base's CheckStackSize is the
  // variable stacks' 64,000-byte check).
  static constexpr int MAX_BYTES = 640;
  static constexpr int MAX_ENTRIES = MAX_BYTES / QSCRIPT_WORD_SIZE;
  static constexpr int MAX_STRINGS = MAX_BYTES / QSCRIPT_STRING_SIZE;

  struct Entry {
    int32_t type;   // type id
    int32_t size;   // bytes counted: 4, or 16 for a string
    uint32_t word;  // int, float bits, handle, or string pool slot
  };

  QScriptStack();
  ~QScriptStack() override;

  int Count() const { return count; }
  bool IsEmpty() const { return count == 0; }
  // Type id of the value at a depth (the top for depth below 1);
  // QSCRIPT_TYPE_NONE when there is no such value.
  int TypeAt(int depth) const {
    if (depth < 0) depth = 0;
    return depth < count ? entries[count - 1 - depth].type : QSCRIPT_TYPE_NONE;
  }
  int TopType() const { return TypeAt(0); }
  int TypeBelowTop() const { return TypeAt(1); }
  // The entry at a depth, null when there is none.
  const Entry* At(int depth) const {
    if (depth < 0) depth = 0;
    return depth < count ? &entries[count - 1 - depth] : nullptr;
  }
  const Entry* Top() const { return At(0); }
  // The text of a string entry of this stack.
  const std::string& StringOf(const Entry& e) const { return strings.At(static_cast<int>(e.word)); }

  // --- Pushes (false, and reported, when the value does not fit) ---
  bool PushWord(int typeId, uint32_t word) {
    if (count >= MAX_ENTRIES || used + QSCRIPT_WORD_SIZE > MAX_BYTES) return Full();
    entries[count++] = Entry{typeId, QSCRIPT_WORD_SIZE, word};
    used += QSCRIPT_WORD_SIZE;
    return true;
  }
  bool PushInt(int32_t v) { return PushWord(QSCRIPT_TYPE_INT, static_cast<uint32_t>(v)); }
  bool PushFloat(float v) { return PushWord(QSCRIPT_TYPE_FLOAT, std::bit_cast<uint32_t>(v)); }
  // Texts longer than QSCRIPT_MAX_STRING are refused with a report.
  bool PushString(const char* text, size_t len);
  bool PushString(const char* text);
  bool PushString(const std::string& text) { return PushString(text.data(), text.size()); }
  bool PushString(const qstring& text);

  // --- Pops (false, nothing removed, when the top is not of that type) ---
  bool PopInt(int32_t* v) {
    if (TopType() != QSCRIPT_TYPE_INT) return false;
    *v = static_cast<int32_t>(entries[--count].word);
    used -= QSCRIPT_WORD_SIZE;
    return true;
  }
  bool PopFloat(float* v) {
    if (TopType() != QSCRIPT_TYPE_FLOAT) return false;
    *v = std::bit_cast<float>(entries[--count].word);
    used -= QSCRIPT_WORD_SIZE;
    return true;
  }
  // A 4-byte value of the given type (file or engine object handles).
  bool PopWord(int typeId, uint32_t* word) {
    if (count == 0 || entries[count - 1].type != typeId || typeId == QSCRIPT_TYPE_STRING) return false;
    *word = entries[--count].word;
    used -= QSCRIPT_WORD_SIZE;
    return true;
  }
  // Any 4-byte value as its raw word (false for a string or an empty stack).
  bool PopAnyWord(uint32_t* word, int* typeId = nullptr);
  bool PopString(std::string* text);
  bool PopString(qstring* text);
  // Removes the top value whatever its type.
  bool Drop() {
    if (count == 0) return false;
    const Entry& e = entries[--count];
    used -= e.size;
    ReleaseEntry(e);
    return true;
  }
  // Removes the value at a depth; the values above it move down. Its word
  // (or, for a string, its text) is handed out when asked for.
  bool RemoveAt(int depth, uint32_t* word = nullptr, std::string* text = nullptr);
  // Pushes a copy of the value at a depth, with its type id.
  bool CopyAt(int depth);
  bool CopyTop() { return CopyAt(0); }
  // Removes every value.
  void Clear();

  // --- In-place changes of the top value (for the value types) ---
  // Replaces the top value by a 4-byte value or a text of another type;
  // false when the stack is empty or the new value does not fit.
  bool ReplaceTop(int typeId, uint32_t word) {
    if (count == 0 || typeId == QSCRIPT_TYPE_STRING) return false;
    Entry& e = entries[count - 1];
    ReleaseEntry(e);
    used += QSCRIPT_WORD_SIZE - e.size;
    e = Entry{typeId, QSCRIPT_WORD_SIZE, word};
    return true;
  }
  bool ReplaceTopString(const char* text, size_t len);
  // The text of the top value when it is a string, else null. The caller may
  // change it in place but must keep it at most QSCRIPT_MAX_STRING long.
  std::string* TopString() {
    return TopType() == QSCRIPT_TYPE_STRING ? &strings.At(static_cast<int>(entries[count - 1].word))
                                            : nullptr;
  }

  // Files opened by scripts of the owning machine (null: none can be opened).
  void SetFiles(QScriptFileTable* files_) { files = files_; }
  QScriptFileTable* GetFiles() const { return files; }

  // "--- STACKS ---", one line per value from the bottom (its byte offset
  // and value), "--- STACKS END ---", through qdbg.
  void Dump() const;

 private:
  // The machine's common int and float instructions work on the entries
  // directly, after checking the room and the types themselves.
  friend class QScriptVirtualMachine;

  // Reports and answers false; notes the overflow for the machine's report.
  bool Full() const;
  // Set by Full(): the last failure was the stack's size (cleared by the machine).
  mutable bool overflowed = false;
  // True (reported) for a text longer than QSCRIPT_MAX_STRING.
  static bool TooLong(size_t len);
  // A string pool slot with the text; -1 (reported) when the text is too
  // long.
  int TakeString(const char* text, size_t len);
  void ReleaseEntry(const Entry& e) {
    if (e.type == QSCRIPT_TYPE_STRING) ReleaseString(e.word);
  }
  // Out of line, so that the pops and replacements of 4-byte values stay
  // small enough to inline.
  void ReleaseString(uint32_t slot);

  Entry entries[MAX_ENTRIES];
  int count = 0;
  QScriptStringPool strings{MAX_STRINGS};
  QScriptFileTable* files = nullptr;
};
