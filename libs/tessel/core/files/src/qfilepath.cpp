/*
 * Turns names into paths through QResolvePath, keeping the name itself if that gives null, and
 * tests files through QFileExists.
 */
#include "qfilepath.h"

#include <tessel/qos.h>

namespace tessel_detail {

std::string ResolveFilePath(const char* name) {
  if (!name) return std::string();
  const char* resolved = QResolvePath(name);
  return resolved ? std::string(resolved) : std::string(name);
}

bool FileOpensForReading(const char* name) {
  return QFileExists(name);
}

}  // namespace tessel_detail
