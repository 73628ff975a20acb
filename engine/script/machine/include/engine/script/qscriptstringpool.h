// The texts of the string values of one script stack. A string value in a
// stack entry is the number of its slot here; the stacks count it as 16
// bytes whatever its length. Slots keep their buffers when released, so a
// stack that keeps building strings of similar length stops allocating.
// Slots never move: a reference to a slot's text stays valid while other
// slots are taken. Thread: that of the owning stack.
#pragma once

#include <deque>
#include <string>
#include <vector>

class QScriptStringPool {
 public:
  explicit QScriptStringPool(int maxSlots_) : maxSlots(maxSlots_) {}

  // A free slot with an empty text; -1 when all maxSlots slots are in use.
  int Take() {
    if (!freeSlots.empty()) {
      int slot = freeSlots.back();
      freeSlots.pop_back();
      return slot;
    }
    if (static_cast<int>(texts.size()) >= maxSlots) return -1;
    texts.emplace_back();
    return static_cast<int>(texts.size()) - 1;
  }
  void Release(int slot) {
    texts[static_cast<size_t>(slot)].clear();
    freeSlots.push_back(slot);
  }
  // Every slot free again.
  void ReleaseAll() {
    freeSlots.clear();
    for (size_t i = texts.size(); i-- > 0;) {
      texts[i].clear();
      freeSlots.push_back(static_cast<int>(i));
    }
  }
  std::string& At(int slot) { return texts[static_cast<size_t>(slot)]; }
  const std::string& At(int slot) const { return texts[static_cast<size_t>(slot)]; }
  int InUse() const { return static_cast<int>(texts.size() - freeSlots.size()); }

 private:
  std::deque<std::string> texts;
  std::vector<int> freeSlots;
  int maxSlots;
};
