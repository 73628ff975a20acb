/*
 * Tells whether a name can be used as one file name, without leading into another folder.
 */
#include <kerbwright_tools/toolfilename.h>

#include <cstring>

bool IsSafeOutputName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // Read as unsigned, so that bytes above 127 aren't taken for control characters.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
    if (*p < 32 || *p == 127 || *p == '/' || *p == '\\' || *p == ':') return false;
  return true;
}
