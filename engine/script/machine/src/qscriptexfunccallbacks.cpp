/*
 * Pairs function ids with native callbacks, kept sorted by id so that adding and finding are both
 * binary searches.
 */
#include <engine/script/qscriptexfunccallbacks.h>

#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptfiletable.h>

#include <algorithm>

namespace {

bool IdLess(const std::pair<int, QScriptExFunc>& e, int id) {
  return e.first < id;
}

}  // namespace

QScriptExFuncCallbacks::QScriptExFuncCallbacks(bool withBuiltIns)
    : fileFolder(QScriptFileTable::DEFAULT_FOLDER) {
  if (withBuiltIns) {
    QScriptAddBuiltInCallbacks(this);
    for (int id = QSCRIPT_BUILTIN_FIRST; id <= QSCRIPT_BUILTIN_LAST; id++) {
      qstring pattern, comment;
      QScriptTypeSize result;
      std::vector<QScriptTypeSize> params;
      // Ids in the range without a description get no name.
      if (QScriptDescribeBuiltInFunction(id, &pattern, &result, &params, &comment))
        SetName(id, pattern.cstr());
    }
  }
}

QScriptExFuncCallbacks::~QScriptExFuncCallbacks() = default;

bool QScriptExFuncCallbacks::Add(int id, QScriptExFunc callback) {
  auto it = std::lower_bound(callbacks.begin(), callbacks.end(), id, IdLess);
  // A taken id keeps its first callback.
  if (it != callbacks.end() && it->first == id) return false;
  // Inserting at the lower bound keeps the order: 5 added to 2 and 9 goes before 9.
  callbacks.insert(it, {id, callback});
  return true;
}

QScriptExFunc QScriptExFuncCallbacks::Find(int id) const {
  auto it = std::lower_bound(callbacks.begin(), callbacks.end(), id, IdLess);
  // The search stops at the first id not below the wanted one, so equality is still tested.
  return it != callbacks.end() && it->first == id ? it->second : nullptr;
}
