/*
 * Keeps an ordered list of up to MAX_PATHS folders and looks a file name up in them. Add appends a
 * copy, Reset drops them all, and both FindFile forms share Search, which tries the folders in the
 * order added, so the earliest match wins.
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
  if (count >= MAX_PATHS) {
    qwarn("QPath:Add(); maximum (%d) reached", MAX_PATHS);
    return false;
  }
  // Owned by this object until Reset passes it to qfree.
  char* copy = qstrdup(folder ? folder : "");
  if (!copy) return false;
  paths[count++] = copy;
  return true;
}

const char* QPath::GetPath(int index) const {
  if (index < 0 || index >= count) {
    qwarn("QPath:GetPath(%d) out of range", index);
    return nullptr;
  }
  return paths[index];
}

void QPath::Reset() {
  for (int i = 0; i < count; ++i) qfree(paths[i]);
  for (char*& p : paths) p = nullptr;
  count = 0;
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

bool QPath::FindFile(const char* name_, qstring& out) {
  std::string found;
  if (name_ && Search(paths, count, name_, &found)) {
    out = found.c_str();
    return true;
  }
  // A miss still fills out, with the bare name, so callers must look at the return value to tell
  // the cases apart.
  out = name_ ? name_ : "";
  return false;
}

const char* QPath::FindFile(const char* name_) {
  // One result at a time, as every caller expects; see the header.
  static std::string found;
  if (name_ && Search(paths, count, name_, &found)) return found.c_str();
  // A miss returns the caller's own pointer and leaves the previous result in place.
  return name_;
}
