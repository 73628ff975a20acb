/*
 * Walks a folder one entry at a time. Open resolves the name and starts an iterator held in a
 * Listing, ReadFile hands out one entry per call until it returns false, and Close drops both the
 * Listing and the stored name. Without a Listing, as after a failed Open, ReadFile returns false
 * at once.
 */
#include <tessel/qdirectory.h>

#include <tessel/qalloc.h>
#include <tessel/qstring.h>

#include "qfilepath.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

struct QDirectory::Listing {
  fs::path folder;
  fs::directory_iterator it;
  int dots = 0;  // "." and ".." delivered so far
};

QDirectory::QDirectory(const char* folder_) {
  if (folder_) Open(folder_);
}

QDirectory::~QDirectory() {
  Close();
}

const char* QDirectory::ClassName() const {
  return "QDirectory";
}

void QDirectory::Close() {
  listing.reset();
  if (folder) qfree(folder);
  folder = nullptr;
}

bool QDirectory::Open(const char* folder_) {
  Close();
  if (!folder_) return false;
  folder = qstrdup(folder_);
  auto l = std::make_unique<Listing>();
  l->folder = tessel_detail::ResolveFilePath(folder_[0] ? folder_ : ".");
  std::error_code ec;
  l->it = fs::directory_iterator(l->folder, ec);
  if (ec) return false;
  listing = std::move(l);
  return true;
}

bool QDirectory::ReadFile(qstring& name_, QDirectoryInfo* info) {
  char buf[MAX_NAME + 1];
  if (!ReadFile(buf, sizeof(buf), info)) return false;
  name_ = buf;
  return true;
}

bool QDirectory::ReadFile(char* name_, int size, QDirectoryInfo* info) {
  if (!listing || !name_ || size <= 0) return false;
  Listing& l = *listing;
  std::string entry;
  std::error_code ec;
  // The standard iterator leaves out "." and "..", so they are made up here, even for an empty
  // folder.
  if (l.dots < 2) {
    entry = l.dots == 0 ? "." : "..";
    ++l.dots;
  } else {
    if (l.it == fs::directory_iterator()) return false;
    entry = l.it->path().filename().string();
    // The name is taken before this step, so an error here ends the listing but still delivers the
    // current entry.
    l.it.increment(ec);
    if (ec) l.it = fs::directory_iterator();
  }
  size_t n = entry.size();
  // A long name is cut to leave room for the zero: size 5 turns "readme" into "read".
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(name_, entry.data(), n);
  name_[n] = 0;
  if (info) {
    info->size = 0;
    info->is_dir = false;
    // Uses the uncut name, so a short buffer doesn't spoil the details.
    fs::path full = l.folder / entry;
    fs::file_status st = fs::status(full, ec);
    if (!ec) {
      info->is_dir = fs::is_directory(st);
      if (fs::is_regular_file(st)) {
        uintmax_t bytes = fs::file_size(full, ec);
        if (!ec)
          info->size = bytes > static_cast<uintmax_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
      }
    }
  }
  return true;
}
