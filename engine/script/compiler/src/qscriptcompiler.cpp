#include <engine/script/qscriptcompiler.h>

#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscripttyperegistry.h>

#include "qscript.h"
#include "qscriptcodegenerator.h"
#include "qscripttypeprobe.h"

QScriptCompiler::QScriptCompiler(const QScriptHeader& header_, QScriptExFuncInterpreter* functions_,
                                 QScriptExFuncCallbacks* callbacks_, QScriptTypeRegistry* types_)
    : header(header_), callbacks(callbacks_), types(types_), functions(functions_) {
  NewScript();
}

QScriptCompiler::~QScriptCompiler() = default;

void QScriptCompiler::NewScript() {
  lines.Clear();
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
  script->Messages().Add(QSCRIPT_MSG_ERROR, "Code generation failed for '%s'.", targetPath ? targetPath : "");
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
  script->Messages().Add(QSCRIPT_MSG_ERROR, "Code generation failed for '%s'.", name ? name : "");
  return false;
}

qstring QScriptCompiler::GetMessages() const {
  return qstring(script->GetMessages().c_str());
}

void QScriptCompiler::KeepLines() {
  lines = generator->Lines();
  lines.files = script->LineFiles();
}
