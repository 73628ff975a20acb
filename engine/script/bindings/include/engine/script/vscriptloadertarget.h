// VScriptLoaderTarget: the engine's script manager as the session's script
// loader reaches it. The session library cannot see the script engine, so
// the program that makes a VScriptManager hands one of these to
// VScriptLoader::SetTarget for as long as the manager lives.
//
// Main thread only, as the loader.
#pragma once

#include <engine/session/vscriptloader.h>
#include <tessel/qstring.h>

class VScriptManager;

class VScriptLoaderTarget : public VScriptLoader::Target {
 public:
  explicit VScriptLoaderTarget(VScriptManager* manager) : mgr(manager) {}

  void AddList(int kind) override;
  bool AddScript(int kind, const char* compiledFile, const void* owner) override;
  bool Compile(const char* sourceFile, const char* compiledFile) override;
  bool LastCompileRepeated() const override;
  bool RunScript(const char* compiledFile) override;
  void RemoveAllScripts() override;
  void RemoveScripts(const void* owner) override;
  const char* GetErrorText() const override { return errorText.cstr(); }
  bool WriteFunctionDocs(const char* path) override;
  bool WriteTypeDocs(const char* path) override;

 private:
  VScriptManager* mgr;
  qstring errorText;
};
