/*
 * Tries candidate paths in a fixed order and returns the first that names a readable file rather
 * than a folder. The result lives in one static buffer, so the next call overwrites it and
 * concurrent calls need outside locking.
 */
#include <tessel/finddatafile.h>

#include <cstdlib>
#include <string>

#include <tessel/qos.h>

namespace {

char g_result[FIND_DATA_FILE_MAX];

std::string Join(const char* folder, const char* name) {
  std::string s(folder ? folder : "");
  s += '/';
  s += name;
  return s;
}

const char* Keep(const std::string& path) {
  QStrNCopy(g_result, FIND_DATA_FILE_MAX, path.c_str());
  return g_result;
}

}  // namespace

const char* FindDataFile(const char* name, const char* folder, const char* folder2) {
  if (!name) name = "";
  if (QFileExists(name)) return Keep(name);
  const std::string inFolder = Join(folder, name);
  if (QFileExists(inFolder.c_str())) return Keep(inFolder);
  if (folder2) {
    const std::string inFolder2 = Join(folder2, name);
    if (QFileExists(inFolder2.c_str())) return Keep(inFolder2);
  }
  if (const char* home = std::getenv("VORTA")) {
    const std::string installed = Join(home, inFolder.c_str());
    if (QFileExists(installed.c_str())) return Keep(installed);
    if (folder2) {
      const std::string installed2 = Join(home, Join(folder2, name).c_str());
      if (QFileExists(installed2.c_str())) return Keep(installed2);
    }
  }
  // A miss still yields the first folder's path, never null, so the result alone doesn't tell the
  // caller whether the file exists.
  return Keep(inFolder);
}
