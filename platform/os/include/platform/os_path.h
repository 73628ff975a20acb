// Path resolution for data made on Windows: folders separated by '\' and
// names in any letter case. Only platform/ talks to the file system's
// directory listing; everything that opens a file by name calls this first.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Maps every '\' to '/'. When the result does not exist as written, each
// component is looked up in its folder ignoring ASCII letter case (the first
// match in byte order wins when a folder holds several spellings). Components
// that match nothing are kept as given, so a file that is about to be written
// is created under the name as given, inside whatever existing folders did
// match. Never fails; an empty path comes back empty.
std::string ResolvePath(const std::string& path);

// The file-system calls of the OS utilities. Paths are used as given (resolve
// them first); nothing here reports.

// What a path names, following links.
struct PathInfo {
  bool exists = false;
  bool isDirectory = false;
  bool readable = false;  // by this process
  int64_t size = 0;       // bytes; 0 for a folder
};
PathInfo StatPath(const std::string& path);

enum class MakeDirResult { Made, Exists, NoParent, Failed };
// Makes one folder (not its parents).
MakeDirResult MakeDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
// Removes an empty folder.
bool RemoveDirectory(const std::string& path);
// Renames a file; false when the target already exists (it is never
// replaced) or the rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Makes a new, empty folder of a name no other caller gets inside parent:
// prefix followed by six random characters. "" on failure.
std::string MakeTempDirectory(const std::string& parent, const std::string& prefix);
// The working folder ("" when it cannot be told); changing it is false when
// the folder cannot be entered.
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

}  // namespace platform
