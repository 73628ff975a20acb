/*
 * Turns the tables of script functions and value types into text for people: a plain list written
 * to a file, and a Markdown reference returned as a string. Both walk ranges of function ids, ask
 * the describe functions about each id and skip those that are unknown, so gaps in the numbering
 * do no harm. The call pattern and parameter types of a function then pass through
 * VScriptCallForm, which gives both outputs the same spelling. Type names come from the registry
 * passed in; without one the functions are still listed, but their types have no names.
 */
#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptstacktypebase.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/vscriptdocs.h>
#include <engine/script/vscriptfunctions.h>

#include <string>

namespace {

// A result with either of these two types is no value, so the "Returns" and "gives" parts are left
// out for it.
constexpr int kVoidType = 10001;
constexpr int kNoType = 10000;
// The last id the plain list asks for. A function numbered above it would be missing from that
// list.
constexpr int kLastEngineId = 6000;

// The type's name from the registry ("" for an id it does not hold), with
// "[size]" for arrays.
std::string TypeText(const QScriptTypeSize& t, const QScriptTypeRegistry* types) {
  const QScriptStackTypeBase* type = types ? types->Find(t.type) : nullptr;
  std::string s = type ? type->GetName().cstr() : "";
  // A size of 1 or less is a single value and gets no brackets; a size of 3 adds "[3]".
  if (t.size > 1) s += "[" + std::to_string(t.size) + "]";
  return s;
}

}  // namespace

qstring VScriptCallForm(const char* pattern, const std::vector<QScriptTypeSize>& params,
                        const QScriptTypeRegistry* types) {
  std::string s = pattern ? pattern : "";
  // The dots are changed before any type name goes in, so a dot inside a type name would survive.
  // "get.$.tachovelocity" with one vcar becomes "get (vcar) tachovelocity".
  for (char& c : s)
    if (c == '.') c = ' ';
  for (const QScriptTypeSize& p : params) {
    // Each parameter takes the first "$" that is left, so the order of params decides the places.
    // Parameters beyond the last "$" are dropped, and a "$" without a parameter stays in the text.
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

// Neither pointer is tested here; VScriptWriteTypeDocs passes over null types before calling.
void VScriptWriteTypeDoc(FILE* f, const QScriptStackTypeBase* type) {
  std::fputs(type->GetName().cstr(), f);
  std::fputs("\nSharing allowed:\n", f);
  std::fputs(type->IsShareable() ? "Yes" : "No", f);
  std::fputs("\nComment:\n", f);
  std::fputs(type->GetComment().cstr(), f);
  std::fputs("\n\n\n", f);
}

std::string VScriptFunctionReference(const QScriptTypeRegistry* types) {
  // The order of the rows is the order of the sections. An engine function whose id lies outside
  // these ranges gets no line, so a new group of ids needs a row.
  static const struct {
    int first, last;
    const char* title;
  } kFamilies[] = {
      {QSCRIPT_BUILTIN_FIRST - 1, QSCRIPT_BUILTIN_LAST, "Built in: text, numbers, files, printing"},
      {3001, 3099, "General: time, painting, session, console, keys"},
      {1001, 1050, "Finding cars"},
      {1051, 1200, "A car's state, driving aids and models"},
      {1201, 1300, "More of a car, and the computer driver"},
      {1301, 1400, "A car's wheels"},
      {1, 1000, "Physics bodies"},
      {2001, 2999, "Movable objects of the track"},
      {4001, 4999, "Nodes of the scene"},
      {5001, 5999, "Motion platform"},
  };
  std::string out =
      "# Engine functions and types\n\n"
      "Every function a script can call and every type of value, written from the engine's own table\n"
      "(the console word \"doc scriptfuncs\" writes the same list as `scriptfuncs.txt`). A test keeps\n"
      "this file, up to its last section, equal to the table: after a change to the functions, set\n"
      "`VT_WRITE_REFERENCE=1` and run the test `VScriptDocs.ReferenceEqualsTheFunctionTable` to write\n"
      "it again. How to use them is in [language.md](language.md). No function gives a car's laps, its\n"
      "lap times or its place in the race: the last section says how a script tells them.\n\n"
      "A call is written as its words with the arguments in place of the brackets: `get (vcar)\n"
      "tachovelocity` is written `get $car tachovelocity`. \"gives\" is the type of the value.\n";
  qstring pattern, comment;
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  for (const auto& family : kFamilies) {
    out += "\n## ";
    out += family.title;
    out += "\n\n";
    for (int id = family.first; id <= family.last; id++) {
      // The built-in family is told by its first id and is described by another function than the
      // engine's. Its range starts one below QSCRIPT_BUILTIN_FIRST, as in
      // VScriptWriteFunctionDocs.
      const bool builtIn = family.first == QSCRIPT_BUILTIN_FIRST - 1;
      const bool known = builtIn ? QScriptDescribeBuiltInFunction(id, &pattern, &result, &params, &comment)
                                 : VScriptDescribeFunction(id, &pattern, &result, &params, &comment);
      if (!known) continue;
      out += "- `";
      out += VScriptCallForm(pattern.cstr(), params, types).cstr();
      out += "`";
      if (result.type != kVoidType && result.type != kNoType)
        out += " gives `" + TypeText(result, types) + "`";
      out += ": ";
      out += comment.cstr() ? comment.cstr() : "";
      out += "\n";
    }
  }
  out += "\n## Types\n\n";
  if (types)
    for (const auto& [id, type] : types->Types()) {
      if (!type) continue;
      out += "- `";
      out += type->GetName().cstr();
      out += "`";
      out += type->IsShareable() ? " (may be shared)" : "";
      out += ": ";
      out += type->GetComment().cstr() ? type->GetComment().cstr() : "";
      out += "\n";
    }
  return out;
}

bool VScriptWriteFunctionDocs(const char* path, const QScriptTypeRegistry* types) {
  // Binary mode keeps each line end a single "\n" on every platform. A null path or a file that
  // can't be opened answers false with nothing written.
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
  // The error state has to be read before the stream is closed. fclose stands first in the return
  // so that it runs even after an error, and its own answer counts because it may still be writing
  // out buffered text.
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

bool VScriptWriteTypeDocs(const char* path, const QScriptTypeRegistry* types) {
  FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return false;
  if (types)
    for (const auto& entry : types->Types())
      if (entry.second) VScriptWriteTypeDoc(f, entry.second.get());
  // Success is worked out as in VScriptWriteFunctionDocs. Without a registry the file is left
  // empty, which still counts as success.
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}
