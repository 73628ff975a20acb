// Helpers shared by the fuzz targets of the file readers (archives,
// language files, XML).
#pragma once

#include <tessel/qdebug.h>

#include <cstddef>

namespace fuzz {

// Inputs larger than this are skipped: the readers' limits are far below it,
// and huge inputs only slow the fuzzer down.
constexpr size_t kMaxInput = size_t(1) << 22;

// Reports of damaged input come by the thousand: keep them off the console
// and out of the program log. Call at the top of LLVMFuzzerTestOneInput; the
// hooks are installed on the first call only.
inline void Quiet() {
  static const bool done = [] {
    auto drop = [](const char*) {};
    qerr_sethook(drop);
    qwarn_sethook(drop);
    qdbg_sethook(drop);
    qmsg_sethook(drop);
    qlog_setmask(0);
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
