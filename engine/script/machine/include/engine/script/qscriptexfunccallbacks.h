// The run-time side of the external functions: the callback of every
// function id, called by the virtual machine's "extfunc" instruction with
// the machine's operand stack and the host data the machine was given (the
// engine's script manager passes itself). The standard set holds the seven
// built-ins; the engine adds its own.
//
// Calling convention: the arguments lie on the operand stack, first
// parameter deepest, last on top. A callback pops its parameters from the
// top down, pushes its result (nothing for void) and answers true; false
// (a wrong argument type, a refused push) ends the run as a runtime error.
//
// Thread: Add on the thread that sets up the script manager, before any
// machine runs; Call on the thread that runs the machines.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class QScriptStack;

typedef bool (*QScriptExFunc)(QScriptStack* stack, void* hostData);

class QScriptExFuncCallbacks {
 public:
  // withBuiltIns: registers the seven built-ins' callbacks.
  explicit QScriptExFuncCallbacks(bool withBuiltIns = true);
  ~QScriptExFuncCallbacks();

  // An id already present keeps its callback (false).
  bool Add(int id, QScriptExFunc callback);
  // The id's callback's answer; false for an id without one.
  bool Call(int id, QScriptStack* stack, void* hostData) const {
    QScriptExFunc f = Find(id);
    return f && f(stack, hostData);
  }
  QScriptExFunc Find(int id) const;
  int Count() const { return static_cast<int>(callbacks.size()); }
  // The name pattern of an id ("open.$.at.$"), for the machine's reports;
  // "" when none was given (the built-ins' are).
  void SetName(int id, const std::string& pattern) { names[id] = pattern; }
  std::string NameOf(int id) const {
    auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
  }

  // The folder below which the "open.$.at.$" built-in creates the scripts'
  // files (default "data/scripts/files"); machines take it when they are
  // created.
  void SetFileFolder(const std::string& folder) { fileFolder = folder; }
  const std::string& GetFileFolder() const { return fileFolder; }

 private:
  // Sorted by id: "extfunc" looks its callback up on every call.
  std::vector<std::pair<int, QScriptExFunc>> callbacks;
  std::map<int, std::string> names;
  std::string fileFolder;
};
