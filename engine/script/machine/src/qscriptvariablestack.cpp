/*
 * Keeps a script's variables in three lists (local, global and shared) whose entries draw their
 * locations from one running total, `used`. An entry holds its value as a 32-bit word, which for a
 * string is a slot number in `strings`. Adding or looking up a variable records its section and
 * index, and removal relies on that record. Values in the shared section are read and written
 * through the separate `shared` object. The generation counters change with each add and remove,
 * so places remembered earlier can be recognised as stale.
 */
#include <engine/script/qscriptvariablestack.h>

#include <engine/script/qscriptsharedvariablestack.h>
#include <tessel/qdebug.h>

#include <algorithm>
#include <bit>

QScriptVariableStack::QScriptVariableStack() {
  // A starting capacity, not a limit: the list still grows past 100 entries.
  local.reserve(100);
  locks.reserve(100);
}

QScriptVariableStack::~QScriptVariableStack() = default;

// Values other than local and global yield the shared list, so callers must check the range
// themselves, as AddEntry does.
const std::vector<QScriptVariableStack::Entry>& QScriptVariableStack::Section(int section) const {
  return section == QSCRIPT_SECTION_LOCAL    ? local
         : section == QSCRIPT_SECTION_GLOBAL ? global
                                             : sharedSection;
}

bool QScriptVariableStack::AddEntry(int varId, int typeId, int section) {
  if (section < QSCRIPT_SECTION_LOCAL || section > QSCRIPT_SECTION_SHARED) return false;
  const int size = QScriptValueSize(typeId);
  if (!CheckStackSize(size)) return false;
  if (section == QSCRIPT_SECTION_SHARED && shared) shared->Add(typeId, varId);
  uint32_t word = 0;
  if (typeId == QSCRIPT_TYPE_STRING) {
    int slot = strings.Take();
    if (slot < 0) return false;
    word = static_cast<uint32_t>(slot);
  }
  std::vector<Entry>& list = SectionRef(section);
  // The old `used` becomes the location: with 8 bytes in use, a 4-byte value gets location 8 and
  // `used` becomes 12.
  list.push_back(Entry{size, used, typeId, varId, word});
  used += size;
  generation++;
  if (section != QSCRIPT_SECTION_LOCAL) outerGeneration++;
  foundSection = section;
  foundIndex = static_cast<int>(list.size()) - 1;
  return true;
}

QScriptVariableStack::Entry* QScriptVariableStack::PinnedEntry(int varId) {
  std::vector<Entry>& list = SectionRef(pinSection);
  // Removing an earlier entry shifts the later ones down, so the id is compared again before the
  // pinned index is believed.
  if (pinIndex < static_cast<int>(list.size()) && list[static_cast<size_t>(pinIndex)].varId == varId)
    return Found(pinSection, static_cast<size_t>(pinIndex), &list[static_cast<size_t>(pinIndex)]);
  return nullptr;
}

bool QScriptVariableStack::Find(int varId) {
  return Lookup(varId) != nullptr;
}

bool QScriptVariableStack::SharedGetWord(int typeId, int varId, uint32_t* word) {
  return shared->GetWord(typeId, varId, word);
}

bool QScriptVariableStack::GetString(int varId, std::string* text) {
  const std::string* value = StringValue(varId);
  if (!value) return false;
  *text = *value;
  return true;
}

// Returns a pointer to the stored text, not a copy; GetString makes the copy. Null means no such
// variable or one that is not a string.
const std::string* QScriptVariableStack::StringValue(int varId) {
  const Entry* e = Lookup(varId);
  if (!e || e->type != QSCRIPT_TYPE_STRING) return nullptr;
  if (InShared()) return shared->StringValue(varId);
  return &StringOf(*e);
}

QScriptVariableStack::SetAnswer QScriptVariableStack::SharedSetWord(int typeId, int varId, uint32_t word) {
  // The shared stack reports what it refuses; the script goes on.
  shared->SetWord(typeId, varId, word, true);
  return SET_STORED;
}

QScriptVariableStack::SetAnswer QScriptVariableStack::SetString(int varId, const char* text, size_t len) {
  Entry* e = Lookup(varId);
  if (!e) return SET_MISSING;
  if (e->type != QSCRIPT_TYPE_STRING) return SET_REFUSED;
  if (InShared()) {
    shared->SetString(varId, text, len, true);
    return SET_STORED;
  }
  // The length is explicit, so the text may contain zero bytes.
  strings.At(static_cast<int>(e->word)).assign(text, len);
  return SET_STORED;
}

bool QScriptVariableStack::RemoveEntry(int varId) {
  const Entry* found = Lookup(varId);
  if (!found) return false;
  const Entry e = *found;
  if (InShared()) shared->Remove(e.type, varId);
  // Gives the slot back for later strings; AddEntry fails when none is left.
  if (e.type == QSCRIPT_TYPE_STRING) strings.Release(static_cast<int>(e.word));
  // With 4-byte values at 0 and 4, `used` is 8. Removing the second gives 4 + 4 == 8 and lowers it
  // to 4; removing the first leaves 8, since a lower total would place the next value over the
  // live one.
  if (e.location + e.size == used) {
    used -= e.size;
  } else {
    qwarn(
        "QScriptVariableStack::RemoveStackSection: removed variable that is not in top of stack, unwanted "
        "behaviour.");
  }
  std::vector<Entry>& list = SectionRef(foundSection);
  // Erasing in place keeps creation order, which Newest needs; swapping in the last entry would
  // break it.
  list.erase(list.begin() + foundIndex);
  generation++;
  if (foundSection != QSCRIPT_SECTION_LOCAL) outerGeneration++;
  if (pinSection == foundSection && pinIndex == foundIndex) Unpin();
  foundSection = -1;
  foundIndex = -1;
  return true;
}

bool QScriptVariableStack::Newest(int* section, int* index) const {
  // Each section is in creation order and a new value always lies above
  // every live one, so the newest is the last entry of one of the sections.
  int best = -1;
  for (int s = QSCRIPT_SECTION_LOCAL; s <= QSCRIPT_SECTION_SHARED; s++) {
    const std::vector<Entry>& list = Section(s);
    if (list.empty()) continue;
    // If the last local lies at 8 and the last global at 12, the global one is newer.
    if (best < 0 || list.back().location > Section(best).back().location) best = s;
  }
  if (best < 0) return false;
  *section = best;
  *index = static_cast<int>(Section(best).size()) - 1;
  return true;
}

void QScriptVariableStack::Dump() const {
  auto dumpSection = [this](const std::vector<Entry>& list, const char* tag) {
    for (const Entry& e : list) {
      switch (e.type) {
        case QSCRIPT_TYPE_INT:
          qdbg("%s %d\n", tag, static_cast<int>(e.word));
          break;
        case QSCRIPT_TYPE_FLOAT:
          // The word holds the float's raw bits: 0x3f800000 prints as 1.000000.
          qdbg("%s %f\n", tag, static_cast<double>(std::bit_cast<float>(e.word)));
          break;
        case QSCRIPT_TYPE_STRING:
          qdbg("%s %s\n", tag, StringOf(e).c_str());
          break;
        default:
          qdbg("%s %08x\n", tag, e.word);
          break;
      }
    }
  };
  qdbg("-- Vars --\n");
  dumpSection(global, "g");
  dumpSection(local, "s");
  qdbg("shared\n");
  dumpSection(sharedSection, "s");
  qdbg("-- Vars end --\n");
  qdbg("-- VarLocks --\n");
  for (size_t i = 0; i < locks.size(); i++) qdbg("%d %d\n", static_cast<int>(i), locks[i]);
  qdbg("-- VarLocksEnd --\n");
  qdbg("\n");
}
