// Fuzz target: the language-file reader in its three forms, from memory.
#include <tessel/qfile.h>
#include <tessel/qlanguage.h>

#include "fuzz_support.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  // The fuzzer's input must stay unchanged, so QFile gets a writable copy.
  std::vector<uint8_t> bytes(data, data + size);
  // Relies on the form constants being consecutive; each pass starts with a fresh table and file
  // position.
  for (int form = QLanguage::FORM_LINES; form <= QLanguage::FORM_KEYTEXT; ++form) {
    QLanguage table(nullptr, form);
    QFile f("fuzz.txt", bytes.data(), static_cast<int>(bytes.size()));
    table.Read(f);
    for (int i = 0; i < table.GetCount() && i < 8; ++i) {
      table.GetString(i);
      table.GetString(table.GetKey(i).cstr());
      table.GetStringUC(table.GetKey(i).cstr());
    }
    // Reached even when nothing was read and the loop above made no lookups.
    table.GetString("missing.key", nullptr);
  }
  return 0;
}
