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
    path_ = templ;
    if (chdir_into && !path_.empty()) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Full path of a file inside the folder.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

}  // namespace testkit
