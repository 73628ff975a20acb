// Fuzz target: the ini-tree reader, then lookups along every path, a few
// changes and the writer.
#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  QInfoIterator it(&info);
  qstring path, value;
  int n = 0;
  while (it.GetNext(path, true) && n++ < 2000) {
    info.GetString(path, value, "d");
    info.GetInt(path.cstr(), 1);
    float f[3];
    info.GetFloats(path.cstr(), 3, f, nullptr);
    info.IsTree(path.cstr());
    if (n % 7 == 0) info.Delete(path.cstr());
    if (n % 5 == 0) info.SetString(path.cstr(), "x");
  }
  info.SetString("fuzz.added", "1");
  info.Write("/dev/null");
  return 0;
}
