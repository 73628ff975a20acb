#include "vcarfilename.h"

#include <cstddef>

bool IsSafeRelativeName(const char* name) {
  if (!name || !*name) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name[1] == ':') return false;
  int depth = 0;  // folders below the car folder; -1 is the cars folder
  const char* p = name;
  while (*p) {
    const char* q = p;
    while (*q && *q != '/' && *q != '\\') q++;
    size_t n = static_cast<size_t>(q - p);
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      if (--depth < -1) return false;
    } else if (n > 0 && !(n == 1 && p[0] == '.')) {
      depth++;
    }
    p = *q ? q + 1 : q;
  }
  // The name must end in a file below the cars folder, not in a folder.
  return depth >= 0;
}
