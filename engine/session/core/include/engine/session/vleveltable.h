// VLevelTable: up to ten driving levels from the main tree. Level 0 always
// exists; level n (1..9) exists when the tree has "levels.level<n>", so a
// list may have holes.
#pragma once

class QInfo;
class VLevel;

class VLevelTable {
 public:
  static constexpr int MAX_LEVEL = 10;

  explicit VLevelTable(QInfo* info);
  ~VLevelTable();
  VLevelTable(const VLevelTable&) = delete;
  VLevelTable& operator=(const VLevelTable&) = delete;

  // The level of that number, or null.
  VLevel* GetLevel(int n) const { return n >= 0 && n < MAX_LEVEL ? level[n] : nullptr; }
  int GetCount() const { return count; }

 private:
  VLevel* level[MAX_LEVEL] = {};
  int count = 0;
};
