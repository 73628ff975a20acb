// Where a compiled script's instructions come from: for each statement the
// code offset of its first instruction, its source line and file. The
// compiler makes it beside the compiled file (it is not part of the file);
// a virtual machine given one names the line of a failed instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QScriptLineTable {
  struct Entry {
    uint32_t offset;  // file offset of the statement's first instruction
    int32_t line;     // 1-based
    int32_t file;     // index into files
  };
  std::vector<std::string> files;
  std::vector<Entry> entries;  // in code order

  bool IsEmpty() const { return entries.empty(); }
  void Clear() {
    files.clear();
    entries.clear();
  }
  // The line and file of the statement whose code holds the offset; false
  // when the offset lies before every statement.
  bool Find(size_t offset, int* line, std::string* file) const {
    const Entry* found = nullptr;
    for (const Entry& e : entries) {
      if (e.offset > offset) break;
      found = &e;
    }
    if (!found) return false;
    *line = found->line;
    *file =
        found->file >= 0 && size_t(found->file) < files.size() ? files[size_t(found->file)] : std::string();
    return true;
  }
};
