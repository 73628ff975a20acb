// A private scratch folder for one test: created empty, removed with all it
// holds when the object dies. Tests that write files (logs, ini trees,
// archives) work in one of these, so tests can run in parallel.
#pragma once

#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>

namespace testkit {

class TempDir {
 public:
  // chdir: also make the folder the working folder until destruction.
  explicit TempDir(bool chdir_into = false) {
    std::string templ = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) templ.clear();
    root = templ;
    if (chdir_into && !root.empty()) {
      previous = std::filesystem::current_path();
      std::filesystem::current_path(root);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!previous.empty()) std::filesystem::current_path(previous, ec);
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root; }
  // Full path of a file inside the folder.
  std::string file(const std::string& name) const { return (root / name).string(); }

 private:
  std::filesystem::path root;
  std::filesystem::path previous;
};

}  // namespace testkit
