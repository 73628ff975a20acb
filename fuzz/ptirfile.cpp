// Fuzz target: the tyre property file reader (PTirFile). Parses arbitrary
// bytes, queries every property as a number, changes values and checks that
// the write-back keeps everything but the changed values (without touching
// the disk).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <engine/vehicle/ptirfile.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();

  std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool hasNul = bytes.find('\0') != std::string::npos;
  // A name that never exists: the object only ever holds what Parse gives it.
  PTirFile tir("/nonexistent/fuzz/input.tir");
  tir.Parse(bytes);
  if (tir.GetCount() > PTirFile::MAX_PROPERTIES) std::abort();

  for (int i = 0; i < tir.GetCount(); i++) {
    const char* name = tir.GetName(i);
    // Names holding a NUL byte cannot be asked for by a C text.
    int first = tir.FindProperty(name);
    if (!hasNul && (first < 0 || first > i)) std::abort();
    (void)tir.GetFloat(name, 0.0f);
    (void)tir.GetInt(name, 0);
  }

  // Change every third property, then compose the bytes a save would write
  // and read them back: the count stays, changed values read back as set and
  // every other value text is unchanged.
  int count = tir.GetCount();
  std::vector<bool> changed(count, false);
  for (int i = 0; i < count; i += 3) {
    tir.SetFloat(tir.GetName(i), static_cast<float>(i) + 0.5f);
    int target = tir.FindProperty(tir.GetName(i));
    if (target >= 0) changed[target] = true;
  }
  std::string out = tir.Compose();
  PTirFile again("/nonexistent/fuzz/again.tir");
  again.Parse(out);
  if (again.GetCount() != count) std::abort();
  for (int i = 0; i < count; i++) {
    if (changed[i]) {
      if (std::strtod(again.GetValue(i), nullptr) != std::strtod(tir.GetValue(i), nullptr)) std::abort();
    } else if (std::string(again.GetValue(i)) != tir.GetValue(i)) {
      std::abort();
    }
  }
  // Drop the changes so that destruction has nothing to write.
  tir.Parse(std::string());
  return 0;
}
