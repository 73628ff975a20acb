/*
 * Turns script text into running scripts and their results into text a test can compare. The
 * constructor registers the test functions with the manager, Build and Add compile and load a
 * source, and during a run the keep callbacks append to the list that Kept joins. The callbacks
 * reach that list through one file-wide pointer, so the rig made last receives the values.
 */
#include "support/scriptbindrig.h"

#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscriptstack.h>
#include <testkit/files.h>

#include <cstdio>

namespace {

ScriptBindRig* g_rig = nullptr;

bool KeepInt(QScriptStack* s, void*) {
  int32_t v;
  if (!s->PopInt(&v)) return false;
  g_rig->kept.push_back(std::to_string(v));
  return true;
}
bool KeepFloat(QScriptStack* s, void*) {
  float v;
  if (!s->PopFloat(&v)) return false;
  char buf[32];
  // %g drops trailing zeros: 2.5 is kept as "2.5", 5.0 as "5".
  std::snprintf(buf, sizeof buf, "%g", double(v));
  g_rig->kept.push_back(buf);
  return true;
}
bool KeepString(QScriptStack* s, void*) {
  std::string v;
  if (!s->PopString(&v)) return false;
  // The quotes tell an empty string, kept as '', from nothing kept.
  g_rig->kept.push_back("'" + v + "'");
  return true;
}
bool RemoveAll(QScriptStack*, void* host) {
  static_cast<VScriptManager*>(host)->RemoveAllScripts();
  return true;
}

}  // namespace

ScriptBindRig::ScriptBindRig() {
  g_rig = this;
  // The clock reads the rig's own field at each call, so the rig must stay at its address.
  mgr.SetClock([this] { return now; });
  QScriptExFuncInterpreter* f = mgr.GetFunctions();
  QScriptExFuncCallbacks* c = mgr.GetCallbacks();
  const struct {
    int id, type;
    QScriptExFunc cb;
  } keeps[] = {{KEEP_INT, QSCRIPT_TYPE_INT, KeepInt},
               {KEEP_FLOAT, QSCRIPT_TYPE_FLOAT, KeepFloat},
               {KEEP_STRING, QSCRIPT_TYPE_STRING, KeepString}};
  for (const auto& k : keeps) {
    // The ids share one pattern and differ in parameter type, which selects the callback.
    f->AddExtFunc(k.id, nullptr, "keep.$");
    f->AddParam(k.id, k.type, 1);
    c->Add(k.id, k.cb);
  }
  f->AddExtFunc(REMOVE_ALL, nullptr, "remove.all");
  c->Add(REMOVE_ALL, RemoveAll);
}

std::string ScriptBindRig::Build(const std::string& source, const std::string& name) {
  const std::string src = dir.file(name + ".vsx"), out = dir.file(name + ".vcx");
  testkit::WriteFile(src, source);
  return mgr.Compile(src.c_str(), out.c_str()) ? out : "";
}

VScriptEntry* ScriptBindRig::Add(int kind, const std::string& source, void* owner, const std::string& name) {
  const std::string path = Build(source, name);
  if (path.empty()) return nullptr;
  return mgr.AddScript(kind, path.c_str(), owner);
}

std::string ScriptBindRig::Kept() const {
  std::string s;
  for (const std::string& k : kept) s += (s.empty() ? "" : ", ") + k;
  return s;
}

std::string FlatScriptPage(const std::string& name) {
  std::string flat;
  for (char c : testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/" + name)) {
    // A line break turns into a blank before the test below, so "a\n  b" gives "a b".
    if (c == '\n') c = ' ';
    if (c != ' ' || flat.empty() || flat.back() != ' ') flat += c;
  }
  return flat;
}

std::vector<std::string> ScriptPageLacks(const std::string& name, const std::vector<std::string>& sentences) {
  const std::string page = FlatScriptPage(name);
  std::vector<std::string> lacks;
  for (const std::string& s : sentences)
    if (page.find(s) == std::string::npos) lacks.push_back(s);
  return lacks;
}
