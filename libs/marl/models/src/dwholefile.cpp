/*
 * Replaces or extends a file so that a failed write is undone: replacing writes a scratch file and
 * renames it over the target, appending remembers the old length and cuts back to it.
 */
#include "dwholefile.h"

#include <tessel/qos.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A null name becomes an empty string, which both callers refuse.
std::string Resolved(const char* name) {
  const char* r = name ? QResolvePath(name) : nullptr;
  return r ? std::string(r) : std::string(name ? name : "");
}

bool WriteAll(std::FILE* f, const std::string& bytes) {
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may fail only when flushed, so a full fwrite count alone proves nothing.
  ok = std::fflush(f) == 0 && ok;
  return ok;
}

}  // namespace

bool DReplaceFileWhole(const char* name, const std::string& bytes) {
  const std::string given = Resolved(name);
  if (given.empty()) return false;
  std::error_code ec;
  fs::path target(given);
  // Renaming onto a link would replace the link itself, so the real path is the target.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  const fs::file_status st = fs::status(target, ec);
  const bool exists = fs::exists(st);
  // A folder, a device or a pipe is not a file to replace.
  if (exists && !fs::is_regular_file(st)) return false;

  const std::string scratch = target.string() + ".part~";
  std::FILE* f = std::fopen(scratch.c_str(), "wb");
  if (!f) return false;
  bool ok = WriteAll(f, bytes);
  // fclose stands first in the test so that the file is closed even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  if (ok && exists) fs::permissions(scratch, st.permissions(), ec);
  if (!ok || std::rename(scratch.c_str(), target.c_str()) != 0) {
    std::remove(scratch.c_str());
    return false;
  }
  return true;
}

bool DAppendFileWhole(const char* name, const std::string& bytes) {
  const std::string path = Resolved(name);
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  long before = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) before = std::ftell(f);
  // Without a known end there is nothing to cut back to, so nothing is written.
  bool ok = before >= 0 && WriteAll(f, bytes);
  ok = std::fclose(f) == 0 && ok;
  if (!ok && before >= 0) {
    std::error_code ec;
    fs::resize_file(path, std::uintmax_t(before), ec);
  }
  return ok;
}
