/*
 * Lets two console commands write the script function and type docs to fixed file names, through
 * one helper that asks the registered script target and prints the outcome.
 */
#include <engine/session/execcommand.h>
#include <engine/session/vscriptdoccommands.h>
#include <engine/session/vscriptloader.h>

namespace {

constexpr const char* kFunctionDocs = "scriptfuncs.txt";
constexpr const char* kTypeDocs = "scripttypes.txt";

void WriteDocs(const char* file, bool functions) {
  VScriptLoader::Target* target = VScriptLoader::GetTarget();
  // A host may run without a script target, so its absence is told to the user instead of calling
  // through null.
  if (!target) {
    CommandPrintf("Can't generate %s: no script manager.\n", file);
    return;
  }
  const bool ok = functions ? target->WriteFunctionDocs(file) : target->WriteTypeDocs(file);
  if (ok)
    CommandPrintf("Generated %s.", file);
  else
    CommandPrintf("Can't write %s.\n", file);
}

}  // namespace

void CommandDocScriptFuncs(const VCommandCall&) {
  WriteDocs(kFunctionDocs, true);
}

void CommandDocScriptTypes(const VCommandCall&) {
  WriteDocs(kTypeDocs, false);
}
