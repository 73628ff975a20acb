// Fuzz target: splitting text. The input is cut by QSplit in every kind
// (blanks, 'name=value&...' queries, ';', tabs, '/', and its own first
// bytes as delimiters, with and without empty parts), as a command line by
// QSplitCmdLine, and into the arguments QRun hands a new process
// (platform::SplitArguments). Every part is read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <platform/os_process.h>
#include <tessel/qsplit.h>

#include "fuzz_support.h"

namespace {

void ReadAll(const QSplit& s) {
  for (int i = -1; i <= s.GetCount(); i++) {
    if (s.GetString(i).Length() > QSplit::MAX_PART) std::abort();
    (void)s.GetInt(i);
    (void)s.GetFloat(i);
    if (const qstring* n = s.GetName(i)) (void)s.GetValue(n->cstr());
  }
  (void)s.GetIntValue("a");
  (void)s.GetBoolValue("b");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int type = QSplit::BLANKS; type <= QSplit::SLASH; type++)
    for (int flags : {0, int(QSplit::KEEP_EMPTY)}) {
      QSplit s(text.c_str(), type, flags);
      ReadAll(s);
    }
  const std::string delimiters = text.substr(0, 3);
  QSplit own(text.c_str(), delimiters.c_str(), QSplit::KEEP_EMPTY);
  ReadAll(own);

  int argc = -1;
  char** argv = QSplitCmdLine(text.c_str(), &argc);
  if (argc < 1 || argc > QSPLIT_MAX_ARGS + 1 || !argv || argv[argc]) std::abort();
  for (int i = 0; i < argc; i++) (void)std::strlen(argv[i]);
  QSplitCmdLineFree();

  // Arguments keep every byte they hold: none is lost to a shell.
  for (const std::string& a : platform::SplitArguments(text))
    if (a.size() > text.size()) std::abort();
  return 0;
}
