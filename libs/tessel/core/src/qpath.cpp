/*
 * Keeps an ordered list of at most kMaxPaths folder names, each an owned copy, and looks for a
 * file in them in the order they were added. Both FindFile forms share Search and hand back the
 * bare name when no folder has the file.
 */
#include <tessel/qpath.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include "qfilepath.h"

#include <string>

QPath::QPath() = default;

QPath::~QPath() {
  Reset();
}

const char* QPath::ClassName() const {
  return "QPath";
}

bool QPath::Add(const char* folder) {
  if (count_ >= kMaxPaths) {
    qwarn("QPath:Add(); maximum (%d) reached", kMaxPaths);
    return false;
  }
  char* copy = qstrdup(folder ? folder : "");
  if (!copy) return false;
  paths_[count_++] = copy;
  return true;
}

const char* QPath::GetPath(int index) const {
  if (index < 0 || index >= count_) {
    qwarn("QPath:GetPath(%d) out of range", index);
    return nullptr;
  }
  return paths_[index];
}

void QPath::Reset() {
  for (int i = 0; i < count_; ++i) qfree(paths_[i]);
  for (char*& p : paths_) p = nullptr;
  count_ = 0;
}

namespace {

// "folder/name" of the first folder that has the file.
bool Search(char* const* paths, int count, const char* name, std::string* found) {
  for (int i = 0; i < count; ++i) {
    std::string candidate = std::string(paths[i]) + "/" + name;
    if (tessel_detail::FileOpensForReading(candidate.c_str())) {
      *found = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

bool QPath::FindFile(const char* name, qstring& out) {
  std::string found;
  if (name && Search(paths_, count_, name, &found)) {
    out = found.c_str();
    return true;
  }
  out = name ? name : "";
  return false;
}

// A hit points into the static string, which the next successful call overwrites, so copy it
// first. A miss returns the caller's own pointer, null included.
const char* QPath::FindFile(const char* name) {
  // One result at a time, as every caller expects; see the header.
  static std::string found;
  if (name && Search(paths_, count_, name, &found)) return found.c_str();
  return name;
}
