// Fuzz target: joining the ASE exports of a folder (ASEMergeFiles). The
// input is cut at every line "----8<----" into files a0.ase, a1.ASE, ...
// (at most eight) of a scratch folder, which are merged into merged.ase in
// the same folder. The merged file must read as an ASE export again, and on
// success the inputs are gone and nothing but the output is left.
#include <marl/dgeode.h>
#include <marl/dgeodease.h>

#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > (size_t(1) << 20)) return 0;
  std::string dir = (std::filesystem::temp_directory_path() / "vt-fuzz-asemerge-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::string_view cut = "----8<----\n";
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (parts.size() < 7) {
    const size_t next = all.find(cut, at);
    if (next == std::string_view::npos) break;
    parts.push_back(all.substr(at, next - at));
    at = next + cut.size();
  }
  parts.push_back(all.substr(at));
  for (size_t i = 0; i < parts.size(); i++) {
    const std::string name = dir + "/a" + std::to_string(i) + (i % 2 ? ".ASE" : ".ase");
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(parts[i].data(), 1, parts[i].size(), f);
      std::fclose(f);
    }
  }
  const std::string out = dir + "/merged.ase";
  if (ASEMergeFiles(dir.c_str(), out.c_str())) {
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      (void)e;
      left++;
    }
    if (left != 1 || !std::filesystem::exists(out)) std::abort();
    DGeode model("merged.ase");
    std::vector<int32_t> corners;
    model.ImportASE(out.c_str(), &corners);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
