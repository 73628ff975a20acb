/*
 * Holds the operands of a running script as an array of small typed records, the last one being
 * the top. A number sits in the record's word, while a string sits in a pool and the word is its
 * slot, owned by that one record. Pushes check the entry and byte limits before they take a slot,
 * and pops hand the slot back, so pool and records stay in step. Each string counts as
 * QSCRIPT_STRING_SIZE bytes, however long its text is.
 */
#include <engine/script/qscriptstack.h>

#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include "qscriptvalues.h"

#include <cstring>
#include <utility>

QScriptStack::QScriptStack() = default;

QScriptStack::~QScriptStack() = default;

// Answers false so that a push can end with return Full(). It notes the overflow even from const
// methods; a string refused for its length does not set that note.
bool QScriptStack::Full() const {
  overflowed = true;
  qwarn("Maximum stack size reached (%d bytes).", MAX_BYTES);
  return false;
}

bool QScriptStack::TooLong(size_t len) {
  return !qscript_detail::StringFits(len);
}

// The length is tested first, so a refused text never occupies a slot. The caller must store the
// returned slot in an entry, or it stays taken.
int QScriptStack::TakeString(const char* text, size_t len) {
  if (TooLong(len)) return -1;
  int slot = strings.Take();
  if (slot >= 0) strings.At(slot).assign(text, len);
  return slot;
}

void QScriptStack::ReleaseString(uint32_t slot) {
  strings.Release(static_cast<int>(slot));
}

bool QScriptStack::PushString(const char* text, size_t len) {
  if (count >= MAX_ENTRIES || used + QSCRIPT_STRING_SIZE > MAX_BYTES) return Full();
  // A null text is pushed as an empty string, whatever len says.
  int slot = TakeString(text ? text : "", text ? len : 0);
  if (slot < 0) return false;
  entries[count++] = Entry{QSCRIPT_TYPE_STRING, QSCRIPT_STRING_SIZE, static_cast<uint32_t>(slot)};
  used += QSCRIPT_STRING_SIZE;
  return true;
}

bool QScriptStack::PushString(const char* text) {
  return PushString(text, text ? std::strlen(text) : 0);
}

bool QScriptStack::PushString(const qstring& text) {
  return PushString(text.cstr());
}

bool QScriptStack::PopAnyWord(uint32_t* word, int* typeId) {
  // A string's word is a slot number; popping it as a plain word would leave the slot taken with
  // no owner.
  if (count == 0 || entries[count - 1].type == QSCRIPT_TYPE_STRING) return false;
  const Entry& e = entries[--count];
  used -= e.size;
  *word = e.word;
  if (typeId) *typeId = e.type;
  return true;
}

bool QScriptStack::PopString(std::string* text) {
  if (TopType() != QSCRIPT_TYPE_STRING) return false;
  const Entry& e = entries[--count];
  used -= e.size;
  // The caller's old buffer goes back into the pool: neither side allocates.
  text->swap(strings.At(static_cast<int>(e.word)));
  strings.Release(static_cast<int>(e.word));
  return true;
}

bool QScriptStack::PopString(qstring* text) {
  // The detour through c_str() cuts the text at its first NUL.
  std::string s;
  if (!PopString(&s)) return false;
  *text = s.c_str();
  return true;
}

// Depth 0 is the top, and negative depths count as 0. Either output may be null, in which case the
// value is dropped; a string never writes to word, nor a number to text.
bool QScriptStack::RemoveAt(int depth, uint32_t* word, std::string* text) {
  if (depth < 0) depth = 0;
  if (depth >= count) return false;
  const int index = count - 1 - depth;
  // Copied, not referenced: the move below overwrites this place, and the size is still needed
  // afterwards. With 4 entries and depth 1, index is 2 and one record moves down.
  const Entry e = entries[index];
  if (e.type == QSCRIPT_TYPE_STRING) {
    if (text) text->swap(strings.At(static_cast<int>(e.word)));
    strings.Release(static_cast<int>(e.word));
  } else if (word) {
    *word = e.word;
  }
  // Entries are plain records: the values above move down by one place.
  std::memmove(&entries[index], &entries[index + 1], sizeof(Entry) * static_cast<size_t>(count - 1 - index));
  count--;
  used -= e.size;
  return true;
}

bool QScriptStack::CopyAt(int depth) {
  const Entry* e = At(depth);
  if (!e) return false;
  if (e->type != QSCRIPT_TYPE_STRING) return PushWord(e->type, e->word);
  if (count >= MAX_ENTRIES || used + QSCRIPT_STRING_SIZE > MAX_BYTES) return Full();
  int slot = strings.Take();
  if (slot < 0) return false;
  // The copy gets a slot of its own, since two entries sharing one would release it twice.
  strings.At(slot) = strings.At(static_cast<int>(e->word));
  entries[count++] = Entry{QSCRIPT_TYPE_STRING, QSCRIPT_STRING_SIZE, static_cast<uint32_t>(slot)};
  used += QSCRIPT_STRING_SIZE;
  return true;
}

void QScriptStack::Clear() {
  // Frees the pool in one go, so the entries need not be walked; they become meaningless once
  // count is 0.
  strings.ReleaseAll();
  count = 0;
  used = 0;
}

// The entry count does not change, so only the byte limit matters. A string on top keeps its slot
// and just gets new text.
bool QScriptStack::ReplaceTopString(const char* text, size_t len) {
  if (count == 0) return false;
  Entry& e = entries[count - 1];
  if (e.type == QSCRIPT_TYPE_STRING) {
    if (TooLong(len)) return false;
    strings.At(static_cast<int>(e.word)).assign(text, len);
    return true;
  }
  if (used - e.size + QSCRIPT_STRING_SIZE > MAX_BYTES) return Full();
  int slot = TakeString(text, len);
  if (slot < 0) return false;
  // Must come before e is overwritten, as it needs the old entry's size.
  used += QSCRIPT_STRING_SIZE - e.size;
  e = Entry{QSCRIPT_TYPE_STRING, QSCRIPT_STRING_SIZE, static_cast<uint32_t>(slot)};
  return true;
}

void QScriptStack::Dump() const {
  qdbg("--- STACKS ---\n");
  int offset = 0;
  for (int i = 0; i < count; i++) {
    const Entry& e = entries[i];
    switch (e.type) {
      case QSCRIPT_TYPE_INT:
        qdbg("%04x: %d\n", offset, static_cast<int>(e.word));
        break;
      case QSCRIPT_TYPE_FLOAT:
        qdbg("%04x: %f\n", offset, static_cast<double>(std::bit_cast<float>(e.word)));
        break;
      case QSCRIPT_TYPE_STRING:
        // For strings the word is only a slot number, so the text is fetched from the pool.
        qdbg("%04x: %s\n", offset, StringOf(e).c_str());
        break;
      default:
        qdbg("%04x\n", offset);
        break;
    }
    offset += e.size;
  }
  qdbg("--- STACKS END ---\n");
}
