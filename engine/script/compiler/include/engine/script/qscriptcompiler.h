// The script compiler: turns a source file (".vsx") and the files it
// imports into a compiled file (".vcx") that the virtual machine runs. The
// owner lends the external functions' descriptions and callbacks and the
// type registry (the engine's script manager owns them and this compiler).
//
// Sources are outside input (scripts come with tracks and cars): a
// malformed source is refused with messages naming the line and file, never
// crashes the compiler, and is held to bounded depth and work (see
// QScript).
//
// Thread: the one that compiles (the engine's main thread). No virtual
// machine of the same type registry may run while a compile is in
// progress: the compiler runs its type probes on a machine of its own.
#pragma once

#include <engine/script/qscriptheader.h>
#include <engine/script/qscriptlinetable.h>
#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QScript;
class QScriptCodeGenerator;
class QScriptExFuncCallbacks;
class QScriptExFuncInterpreter;
class QScriptTypeProbe;
class QScriptTypeRegistry;

class QScriptCompiler {
 public:
  QScriptCompiler(const QScriptHeader& header_, QScriptExFuncInterpreter* functions_,
                  QScriptExFuncCallbacks* callbacks_, QScriptTypeRegistry* types_);
  ~QScriptCompiler();
  QScriptCompiler(const QScriptCompiler&) = delete;
  QScriptCompiler& operator=(const QScriptCompiler&) = delete;

  // True when the source parsed and the compiled file was written. Every
  // compile starts afresh (new block tree and messages).
  bool Compile(const char* sourcePath, const char* targetPath);
  // The same for a source in memory (its imports are read beside name);
  // the compiled file's bytes go to code.
  bool CompileSource(const char* name, const char* text, size_t size, std::vector<uint8_t>* code);
  // The messages of the last compile, one line each:
  // "ERROR : <text> line <n> in <file>\n".
  qstring GetMessages() const;
  // The statement lines of the last compile's code (empty after a failed
  // one): where a running script is, for its reports.
  const QScriptLineTable& GetLineTable() const { return lines; }

  // The parser of the last compile (for tests and tools).
  QScript* GetScript() const { return script.get(); }

 private:
  void NewScript();

  QScriptHeader header;
  QScriptExFuncCallbacks* callbacks;
  QScriptTypeRegistry* types;
  QScriptExFuncInterpreter* functions;
  // The operators' and conversions' answers, kept from compile to compile
  // (a new one when the registry has gained types).
  std::unique_ptr<QScriptTypeProbe> probe;
  std::unique_ptr<QScript> script;
  std::unique_ptr<QScriptCodeGenerator> generator;
  QScriptLineTable lines;
  // Takes the generator's lines with the parser's file names.
  void KeepLines();
  // The message of a failed code generation, at the statement that failed.
  void AddGenerationFailure(const char* target);
};
