/*
 * Keeps one record per external function id, holding its name, result, parameters and optional
 * compile hook. AddExtFunc must create the record first, since the setters fail on an unknown id.
 * Text is matched to ids by the Find methods, and BuildCall turns an id and its compiled
 * parameters into code blocks.
 */
#include <engine/script/qscriptexfuncinterpreter.h>

#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptcompblocks.h>
#include <tessel/qdebug.h>

#include <cstring>

QScriptExFuncInterpreter::QScriptExFuncInterpreter(bool withBuiltIns) {
  if (!withBuiltIns) return;
  for (int id = QSCRIPT_BUILTIN_FIRST; id <= QSCRIPT_BUILTIN_LAST; id++)
    QScriptRegisterBuiltInFunction(this, id);
}

QScriptExFuncInterpreter::~QScriptExFuncInterpreter() = default;

QScriptExFuncInfo* QScriptExFuncInterpreter::Info(int id) const {
  auto it = functions.find(id);
  return it == functions.end() ? nullptr : it->second.get();
}

const QScriptExFuncInfo* QScriptExFuncInterpreter::Get(int id) const {
  return Info(id);
}

bool QScriptExFuncInterpreter::AddExtFunc(int id, QScriptCompileHook hook, const qstring& name) {
  // This only warns; the function is registered all the same.
  if (name.cstr()[0] == '$')
    qwarn("QScriptExFuncInterpreter::AddExtFunc External functions can not start with a parameter. %s\n",
          name.cstr());
  if (functions.count(id)) return false;
  auto info = std::make_unique<QScriptExFuncInfo>();
  info->compileHook = hook;
  info->name = name;
  functions[id] = std::move(info);
  return true;
}

bool QScriptExFuncInterpreter::SetResult(int id, int type, int size) {
  QScriptExFuncInfo* info = Info(id);
  // A void result is refused and leaves the record's result fields as they were.
  if (!info || type == QSCRIPT_TYPE_VOID) return false;
  info->resultType = type;
  info->resultSize = size;
  return true;
}

bool QScriptExFuncInterpreter::SetResultSize(int id, int size) {
  QScriptExFuncInfo* info = Info(id);
  if (!info) return false;
  // Sizes of 1 and below are stored as 0, while 4 stays 4. SetResult stores its size unchanged.
  info->resultSize = size > 1 ? size : 0;
  return true;
}

bool QScriptExFuncInterpreter::AddParam(int id, int type, int size) {
  QScriptExFuncInfo* info = Info(id);
  if (!info || size < 1) return false;
  // Both vectors grow together, so one index describes the same parameter in each.
  info->paramTypes.push_back(type);
  info->paramSizes.push_back(size);
  return true;
}

bool QScriptExFuncInterpreter::SetCompileHook(int id, QScriptCompileHook hook) {
  QScriptExFuncInfo* info = Info(id);
  if (!info) return false;
  info->compileHook = hook;
  return true;
}

qstring QScriptExFuncInterpreter::GetName(int id) const {
  const QScriptExFuncInfo* info = Info(id);
  return info ? info->name : qstring("");
}

// The vector belongs to the record, so a later AddParam shows through the pointer.
const std::vector<int>* QScriptExFuncInterpreter::GetParamTypes(int id) const {
  const QScriptExFuncInfo* info = Info(id);
  return info ? &info->paramTypes : nullptr;
}

const std::vector<int>* QScriptExFuncInterpreter::GetParamSizes(int id) const {
  const QScriptExFuncInfo* info = Info(id);
  return info ? &info->paramSizes : nullptr;
}

int QScriptExFuncInterpreter::GetResultType(int id) const {
  const QScriptExFuncInfo* info = Info(id);
  return info ? info->resultType : 0;
}

int QScriptExFuncInterpreter::GetResultSize(int id) const {
  const QScriptExFuncInfo* info = Info(id);
  return info ? info->resultSize : 0;
}

QScriptCompileHook QScriptExFuncInterpreter::GetCompileHook(int id) const {
  const QScriptExFuncInfo* info = Info(id);
  return info ? info->compileHook : nullptr;
}

bool QScriptExFuncInterpreter::FindByPrefix(const char* text) const {
  // Null counts as an empty prefix. Comparing zero characters matches every name, so the answer is
  // then whether any function is registered.
  const size_t n = text ? std::strlen(text) : 0;
  for (const auto& [id, info] : functions)
    if (std::strncmp(info->name.cstr(), text ? text : "", n) == 0) return true;
  return false;
}

// Exact match. Several ids may come back, because only ids are unique, not names.
std::vector<int> QScriptExFuncInterpreter::FindByName(const qstring& name) const {
  std::vector<int> ids;
  for (const auto& [id, info] : functions)
    if (std::strcmp(info->name.cstr(), name.cstr()) == 0) ids.push_back(id);
  return ids;
}

// Unlike the qstring overload this matches prefixes, so the argument's type picks the kind of
// search: "open" passed as const char* also finds "open.$".
std::vector<int> QScriptExFuncInterpreter::FindByName(const char* prefix) const {
  std::vector<int> ids;
  const size_t n = prefix ? std::strlen(prefix) : 0;
  for (const auto& [id, info] : functions)
    if (std::strncmp(info->name.cstr(), prefix ? prefix : "", n) == 0) ids.push_back(id);
  return ids;
}

bool QScriptExFuncInterpreter::BuildCall(int id, QScriptCompBlocks::FunctionCall* call,
                                         std::vector<QScriptCompBlocks::BaseBlock*>& params) const {
  const QScriptExFuncInfo* info = Info(id);
  if (!info) return false;
  // A hook takes over the whole call, including the parameters and the return value.
  if (info->compileHook) return info->compileHook(id, call, params);
  // Without a hook, the parameters go in first, in order, and the call instruction last. Each
  // entry is nulled so that the caller's vector no longer refers to a block now in the call.
  for (QScriptCompBlocks::BaseBlock*& p : params) {
    if (p) call->Append(p);
    p = nullptr;
  }
  call->Append(new QScriptCompBlocks::ExternalFunc(id));
  return true;
}
