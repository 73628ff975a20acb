// A script manager with test functions that record what scripts hand them,
// and helpers to compile a source into a loaded script.
//   keep $x       (int, float, string) records x ("7", "2.5", "'text'")
//   remove.all    asks the manager to remove every script (from inside a run)
#pragma once

#include <engine/script/vscriptmanager.h>
#include <testkit/tempdir.h>

#include <string>
#include <vector>

class QScriptStack;

struct ScriptBindRig {
  enum : int { KEEP_INT = 9001, KEEP_FLOAT = 9002, KEEP_STRING = 9003, REMOVE_ALL = 9004 };

  testkit::TempDir dir;
  VScriptManager mgr;
  int now = 0;
  std::vector<std::string> kept;

  ScriptBindRig();
  // Compiles the source into <name>.vcx in the folder: its path, "" when
  // it does not compile.
  std::string Build(const std::string& source, const std::string& name = "s");
  // Build and AddScript; null when either fails.
  VScriptEntry* Add(int kind, const std::string& source, void* owner = nullptr,
                    const std::string& name = "s");
  // One tick of the kind at the given time.
  void Tick(int kind, int time) {
    now = time;
    mgr.Run(kind);
  }
  std::string Kept() const;
};

// A page of data/scripts (language.md) with each run of blanks and line
// breaks as one blank, so that a test finds its sentences however they wrap.
std::string FlatScriptPage(const std::string& name);
// The sentences the page does not say (each a run of its flat text), in order.
std::vector<std::string> ScriptPageLacks(const std::string& name, const std::vector<std::string>& sentences);
