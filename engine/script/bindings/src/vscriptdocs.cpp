#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptstacktypebase.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/vscriptdocs.h>
#include <engine/script/vscriptfunctions.h>

#include <string>

namespace {

constexpr int kVoidType = 10001;
constexpr int kNoType = 10000;
constexpr int kLastEngineId = 6000;

// The type's name from the registry ("" for an id it does not hold), with
// "[size]" for arrays.
std::string TypeText(const QScriptTypeSize& t, const QScriptTypeRegistry* types) {
  const QScriptStackTypeBase* type = types ? types->Find(t.type) : nullptr;
  std::string s = type ? type->GetName().cstr() : "";
  if (t.size > 1) s += "[" + std::to_string(t.size) + "]";
  return s;
}

}  // namespace

qstring VScriptCallForm(const char* pattern, const std::vector<QScriptTypeSize>& params,
                        const QScriptTypeRegistry* types) {
  std::string s = pattern ? pattern : "";
  for (char& c : s)
    if (c == '.') c = ' ';
  for (const QScriptTypeSize& p : params) {
    const size_t at = s.find('$');
    if (at == std::string::npos) break;
    s.replace(at, 1, "(" + TypeText(p, types) + ")");
  }
  return qstring(s.c_str());
}

void VScriptWriteFunctionDoc(FILE* f, const char* pattern, const QScriptTypeSize& result,
                             const std::vector<QScriptTypeSize>& params, const char* comment,
                             const QScriptTypeRegistry* types) {
  std::fputs(VScriptCallForm(pattern, params, types).cstr(), f);
  std::fputc('\n', f);
  if (result.type != kVoidType && result.type != kNoType) {
    std::fputs("Returns:\n", f);
    std::fputs(TypeText(result, types).c_str(), f);
    std::fputc('\n', f);
  }
  std::fputs("Comment:\n", f);
  std::fputs(comment ? comment : "", f);
  std::fputs("\n\n", f);
}

void VScriptWriteTypeDoc(FILE* f, const QScriptStackTypeBase* type) {
  std::fputs(type->GetName().cstr(), f);
  std::fputs("\nSharing allowed:\n", f);
  std::fputs(type->IsShareable() ? "Yes" : "No", f);
  std::fputs("\nComment:\n", f);
  std::fputs(type->GetComment().cstr(), f);
  std::fputs("\n\n\n", f);
}

bool VScriptWriteFunctionDocs(const char* path, const QScriptTypeRegistry* types) {
  FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return false;
  qstring pattern, comment;
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  for (int id = QSCRIPT_BUILTIN_FIRST - 1; id <= QSCRIPT_BUILTIN_LAST; id++)
    if (QScriptDescribeBuiltInFunction(id, &pattern, &result, &params, &comment))
      VScriptWriteFunctionDoc(f, pattern.cstr(), result, params, comment.cstr(), types);
  for (int id = 0; id <= kLastEngineId; id++)
    if (VScriptDescribeFunction(id, &pattern, &result, &params, &comment))
      VScriptWriteFunctionDoc(f, pattern.cstr(), result, params, comment.cstr(), types);
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

bool VScriptWriteTypeDocs(const char* path, const QScriptTypeRegistry* types) {
  FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return false;
  if (types)
    for (const auto& entry : types->Types())
      if (entry.second) VScriptWriteTypeDoc(f, entry.second.get());
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}
