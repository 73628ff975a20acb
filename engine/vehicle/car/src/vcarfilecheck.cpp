#include "vcarfilecheck.h"

#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>

#include <cstdlib>
#include <string>

namespace {

// A value made of numbers only (a vector is several, separated by blanks).
bool IsNumbers(const char* v) {
  bool any = false;
  for (const char* p = v; *p;) {
    if (*p == ' ' || *p == '\t') {
      p++;
      continue;
    }
    char* end = nullptr;
    std::strtod(p, &end);
    if (end == p || (*end && *end != ' ' && *end != '\t')) return false;
    any = true;
    p = end;
  }
  return any;
}

// The first key under node (path its dotted path) whose default is a number
// and whose own value is not; false when there is none.
bool FindNonNumber(const QInfoNode* node, const std::string& path, const QInfo& def, std::string* key,
                   std::string* value) {
  for (const QInfoNode* c = node->GetChild(); c; c = c->GetNext()) {
    if (c->IsDeleted() || c->IsComment()) continue;
    const std::string p = path.empty() ? c->GetName().cstr() : path + "." + c->GetName().cstr();
    if (c->IsTree()) {
      if (FindNonNumber(c, p, def, key, value)) return true;
      continue;
    }
    const char* own = c->GetValue();
    if (!own || !*own) continue;
    const QInfoNode* d = def.FindNode(p.c_str());
    const char* expected = d && d->IsKey() ? d->GetValue() : nullptr;
    if (expected && IsNumbers(expected) && !IsNumbers(own)) {
      *key = p;
      *value = own;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CheckCarFile(const char* path, const QInfo* carTree, const QInfo* defaultTree, std::string* problem) {
  if (!QInfoCheckFile(path, problem)) return false;
  std::string key, value;
  if (carTree && defaultTree && FindNonNumber(carTree->GetRoot(), "", *defaultTree, &key, &value)) {
    *problem = "'" + key + "' is not a number ('" + value + "')";
    return false;
  }
  return true;
}
