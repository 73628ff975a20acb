// Fuzz target: the ini reader in first-block mode (QInfo::FIRST_BLOCK_ONLY,
// which stops after the first closing '}'), then lookups along every path,
// a few changes and the writer; what is written must read back (in the
// normal mode) to a tree of as many nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"

namespace {

int CountNodes(QInfo& info) {
  QInfoIterator it(&info);
  qstring path;
  int n = 0;
  while (it.GetNext(path, true) && n < 100000) n++;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  static const std::string out = dir.file("out.ini");
  QInfo info("", QInfo::QUIET | QInfo::FIRST_BLOCK_ONLY);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  QInfoIterator it(&info);
  qstring path, value;
  int n = 0;
  while (it.GetNext(path, true) && n++ < 2000) {
    info.GetString(path, value, "d");
    info.GetInt(path.cstr(), 1);
    info.IsTree(path.cstr());
  }
  const int nodes = CountNodes(info);
  if (!info.Write(out.c_str())) return 0;
  QInfo again(out.c_str(), QInfo::QUIET);
  if (CountNodes(again) != nodes) std::abort();
  return 0;
}
