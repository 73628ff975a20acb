/*
 * Turns a file name into the platform's resolved path and tests whether the file behind it can be
 * opened for binary reading.
 */
#include "qfilepath.h"

#include <platform/os_path.h>

#include <cstdio>

namespace tessel_detail {

std::string ResolveFilePath(const char* name) {
  if (!name) return std::string();
  return platform::ResolvePath(name);
}

bool FileOpensForReading(const char* name) {
  if (!name || !name[0]) return false;
  FILE* fp = std::fopen(ResolveFilePath(name).c_str(), "rb");
  if (!fp) return false;
  std::fclose(fp);
  return true;
}

}  // namespace tessel_detail
