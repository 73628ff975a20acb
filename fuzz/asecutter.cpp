// The ASE cutters on any input: the file is cut by object and by object and
// sub-material into a temporary folder, which is removed afterwards.
#include <kerbwright_tools/asecutter.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > (size_t(1) << 20)) return 0;
  std::string dir = (std::filesystem::temp_directory_path() / "vt-fuzz-ase-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 0;
  const std::string in = dir + "/in.ase";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ASECutter cutter;
    cutter.SetMessageHandler([](const char*, const char*) {});
    cutter.SetCutFolder((dir + "/cut").c_str());
    cutter.ASECut(in.c_str());
    cutter.ASECutMultiSub(in.c_str(), (dir + "/ms").c_str(), true);
    // Nothing may be written outside the folder.
    for (const std::string& w : cutter.GetWritten())
      if (w.rfind(dir + "/", 0) != 0 || w.find("/../") != std::string::npos) std::abort();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
