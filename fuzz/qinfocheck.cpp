// Fuzz target: the ini file check. Whatever the bytes, it answers; a text it
// calls whole must read into a tree without the reader's bracket errors.
#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

namespace {
int g_errors = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  std::string problem;
  const bool whole = QInfoCheckText(text, size, &problem);
  if (whole != problem.empty()) std::abort();
  if (!whole) return 0;
  // The reader's bracket errors come through qerr.
  g_errors = 0;
  qerr_sethook([](const char*) { g_errors++; });
  {
    QInfo info("", QInfo::QUIET);
    info.ReadText(text, size);
  }
  qerr_sethook([](const char*) {});
  if (g_errors) std::abort();
  return 0;
}
