// The compiler with the built-in functions, a virtual machine for what it
// compiles, and test functions of its own that record values:
//   keep $x     (int, float or string: one function per type) records x
//   keep2 $v    (float[2]) records both elements
//   twice $x    (int) gives 2x
// Compiled code can be listed in the test assembler's syntax.
#pragma once

#include <engine/script/qscriptcompiler.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <cstdint>
#include <string>
#include <vector>

struct CompileRig {
  // Ids of the test functions.
  enum : int { KEEP_INT = 9001, KEEP_FLOAT = 9002, KEEP_STRING = 9003, KEEP2 = 9004, TWICE = 9005 };

  // A value recorded by keep, as text: ints "7", floats "2.5" (%g),
  // strings 'text'.
  std::vector<std::string> kept;

  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  QScriptExFuncInterpreter functions;
  QScriptCompiler compiler;
  QScriptVirtualMachine vm;
  std::vector<uint8_t> code;

  CompileRig();
  // Compiles a source held in memory (imports are read beside name); the
  // compiler's answer.
  bool Compile(const std::string& source, const char* name = "test.vsx");
  std::string Messages() const { return compiler.GetMessages().cstr(); }
  // The compiled code, one instruction per line ("" when it does not read).
  std::string Listing() const;
  // Loads the code and runs it once: the run's result, -1 when it does not
  // load.
  int Run();
  // Compiles and runs (at most limit instructions); -1 when it does not
  // compile (the messages say why) or load.
  int CompileAndRun(const std::string& source, int64_t limit = 10000000);
  // The kept values joined with ", ".
  std::string Kept() const;
};
