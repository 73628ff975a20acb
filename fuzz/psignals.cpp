// Fuzz target: .vtd signal files. The input is loaded as a file's bytes;
// what loads is saved and loaded again twice (empty signals are counted but
// not stored, so the second and third saves must be equal), and every signal is read across and past its times. Any values
// are fine; crashes, hangs and sanitizer reports are not. The same bytes as a
// .vtd file on disk (PSignals::Load) must load alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include "fuzz_support.h"

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;  // removed when the process ends
  static const std::string file = dir.file("fuzz.vtd");
  testkit::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  PSignals fromFile;
  const bool loaded = fromFile.Load(file.c_str());
  PSignals set;
  if (set.LoadBytes(data, size, "fuzz.vtd") != loaded ||
      (loaded && fromFile.GetSignalCount() != set.GetSignalCount()))
    std::abort();
  if (!loaded) return 0;
  if (set.GetSignalCount() > PSignals::MAX_SIGNAL || set.GetPropertyCount() > PSignals::MAX_PROPERTY)
    std::abort();
  for (int i = 0; i < set.GetSignalCount(); i++) {
    const PSignal* s = set.GetSignal(i);
    if (s->GetCount() < 0 || s->GetCount() > s->GetCapacity() || size_t(s->GetCount()) * 4 > size)
      std::abort();
    const float ts[] = {-1e30f, -1.0f, 0.0f, 0.05f, 1.0f, 1e3f, 1e30f, s->GetEndTime()};
    for (float t : ts) (void)s->GetValueAt(t);
    float lo, hi, from, to;
    s->GetMinMax(&lo, &hi);
    (void)s->FindFirstAtOrAbove(1.0f);
    (void)s->FindValueRange(1.0f, &from, &to);
  }
  const std::vector<uint8_t> first = set.SaveBytes();
  PSignals again;
  if (!again.LoadBytes(first.data(), first.size(), "fuzz.vtd")) std::abort();
  const std::vector<uint8_t> second = again.SaveBytes();
  PSignals third;
  if (!third.LoadBytes(second.data(), second.size(), "fuzz.vtd")) std::abort();
  if (third.SaveBytes() != second) std::abort();
  return 0;
}
