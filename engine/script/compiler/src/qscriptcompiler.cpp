/*
 * Runs one compile from script text to bytecode, into a file or into memory. Each compile starts
 * on a fresh script, which parses the source into a block tree; the generator then turns that tree
 * into code. A parse failure returns at once, while a generation failure first adds a message to
 * the script's own. The line table is filled only on success and is empty otherwise.
 */
#include <engine/script/qscriptcompiler.h>

#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscripttyperegistry.h>

#include "qscript.h"
#include "qscriptcodegenerator.h"
#include "qscripttypeprobe.h"

#include <cctype>
#include <string>
#include <vector>

QScriptCompiler::QScriptCompiler(const QScriptHeader& header_, QScriptExFuncInterpreter* functions_,
                                 QScriptExFuncCallbacks* callbacks_, QScriptTypeRegistry* types_)
    : header(header_), callbacks(callbacks_), types(types_), functions(functions_) {
  NewScript();
}

QScriptCompiler::~QScriptCompiler() = default;

void QScriptCompiler::NewScript() {
  lines.Clear();
  // The script goes first because it holds a raw pointer to the probe, which the next step may
  // replace. The probe is kept between compiles as long as the number of registered types matches
  // its own.
  script.reset();
  if (!probe || probe->TypeCount() != types->Types().size())
    probe = std::make_unique<QScriptTypeProbe>(header, callbacks, types);
  script = std::make_unique<QScript>(header, functions, callbacks, types, probe.get());
}

bool QScriptCompiler::Compile(const char* sourcePath, const char* targetPath) {
  NewScript();
  if (!script->LoadScript(sourcePath)) return false;
  generator = std::make_unique<QScriptCodeGenerator>(header);
  if (generator->Generate(targetPath, script->Tree().Root())) {
    KeepLines();
    return true;
  }
  // The generator reports in the log; the caller shows the messages.
  AddGenerationFailure(targetPath);
  return false;
}

bool QScriptCompiler::CompileSource(const char* name, const char* text, size_t size,
                                    std::vector<uint8_t>* code) {
  NewScript();
  if (!script->LoadSource(name, text, size)) return false;
  generator = std::make_unique<QScriptCodeGenerator>(header);
  if (generator->GenerateCode(script->Tree().Root(), code)) {
    KeepLines();
    return true;
  }
  AddGenerationFailure(name);
  return false;
}

void QScriptCompiler::AddGenerationFailure(const char* target) {
  // Named at the statement that could not be written, as the parser's
  // messages are: the generator's own words, then why.
  std::string text =
      std::string("QScriptCodeGenerator::Generate: Code generation failed '") + (target ? target : "") + "'.";
  std::string reason = generator->FailedReason();
  if (!reason.empty()) {
    // "a function can give only..." is appended as "A function can give only...". The cast keeps
    // toupper defined for negative chars.
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    text += " " + reason + ".";
  }
  const std::vector<std::string>& files = script->LineFiles();
  const int f = generator->FailedFile();
  const int line = generator->FailedLine();
  // Without a known line or a valid file index the message goes in without a position. There the
  // text passes through "%s", so a percent sign in a path is not read as a format.
  if (line > 0 && f >= 0 && static_cast<size_t>(f) < files.size())
    script->Messages().AddAt(QSCRIPT_MSG_ERROR, line, files[static_cast<size_t>(f)], text);
  else
    script->Messages().Add(QSCRIPT_MSG_ERROR, "%s", text.c_str());
}

// The messages belong to the current script, so the next compile discards them.
qstring QScriptCompiler::GetMessages() const {
  return qstring(script->GetMessages().c_str());
}

void QScriptCompiler::KeepLines() {
  lines = generator->Lines();
  // The entries carry only file indices; the script's list gives them their names.
  lines.files = script->LineFiles();
}
