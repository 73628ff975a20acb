// Path resolution for data made on Windows: folders separated by '\' and
// names in any letter case. Only platform/ talks to the file system's
// directory listing; everything that opens a file by name calls this first.
#pragma once

#include <string>

namespace platform {

// Maps every '\' to '/'. When the result does not exist as written, each
// component is looked up in its folder ignoring ASCII letter case (the first
// match in byte order wins when a folder holds several spellings). Components
// that match nothing are kept as given, so a file that is about to be written
// is created under the name as given, inside whatever existing folders did
// match. Never fails; an empty path comes back empty.
std::string ResolvePath(const std::string& path);

}  // namespace platform
