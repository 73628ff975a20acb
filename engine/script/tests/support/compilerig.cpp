/*
 * Registers the test functions with the compiler and their callbacks with the virtual machine,
 * then moves a source through both: Compile fills code, Run loads and executes it, and the
 * callbacks append to kept, which Kept joins. Nothing here empties kept, so a second run on the
 * same rig adds to the values of the first.
 */
#include "compilerig.h"

#include <engine/script/qscriptstack.h>

#include <bit>
#include <cstdio>

#include "scriptasm.h"

namespace {

std::string FloatText(float f) {
  char b[32];
  std::snprintf(b, sizeof(b), "%g", static_cast<double>(f));
  return b;
}

bool Keep(QScriptStack* stack, void* host) {
  auto* rig = static_cast<CompileRig*>(host);
  // The type is peeked before popping, since this one callback serves three function ids and each
  // type has its own pop. An empty stack or another type answers false and records nothing.
  const QScriptStack::Entry* top = stack->Top();
  if (!top) return false;
  if (top->type == QSCRIPT_TYPE_INT) {
    int32_t v;
    if (!stack->PopInt(&v)) return false;
    rig->kept.push_back(std::to_string(v));
  } else if (top->type == QSCRIPT_TYPE_FLOAT) {
    float v;
    if (!stack->PopFloat(&v)) return false;
    rig->kept.push_back(FloatText(v));
  } else if (top->type == QSCRIPT_TYPE_STRING) {
    std::string v;
    if (!stack->PopString(&v)) return false;
    rig->kept.push_back("'" + v + "'");
  } else {
    return false;
  }
  return true;
}

bool Keep2(QScriptStack* stack, void* host) {
  auto* rig = static_cast<CompileRig*>(host);
  float x, y;
  // The second element lies on top, so y comes off first and the text still reads x y.
  if (!stack->PopFloat(&y) || !stack->PopFloat(&x)) return false;
  rig->kept.push_back(FloatText(x) + " " + FloatText(y));
  return true;
}

bool RigTwice(QScriptStack* stack, void*) {
  int32_t v;
  // Wraps around as the script's ints do (damaged code hands it any value).
  return stack->PopInt(&v) && stack->PushInt(static_cast<int32_t>(static_cast<uint32_t>(v) * 2u));
}

}  // namespace

// The virtual machine gets this as its host, the pointer that Keep and Keep2 cast back.
CompileRig::CompileRig()
    : compiler(scriptasm::DefaultHeader(), &functions, &callbacks, &types),
      vm(scriptasm::DefaultHeader(), &callbacks, &types, this) {
  const struct {
    int id;
    int type;
    int size;
  } keeps[] = {{KEEP_INT, QSCRIPT_TYPE_INT, 1},
               {KEEP_FLOAT, QSCRIPT_TYPE_FLOAT, 1},
               {KEEP_STRING, QSCRIPT_TYPE_STRING, 1},
               {KEEP2, QSCRIPT_TYPE_FLOAT, 2}};
  // Three ids share the name keep.$ and differ only in parameter type, which tells the overloads
  // apart.
  for (const auto& k : keeps) {
    functions.AddExtFunc(k.id, nullptr, k.id == KEEP2 ? "keep2.$" : "keep.$");
    functions.AddParam(k.id, k.type, k.size);
    callbacks.Add(k.id, k.id == KEEP2 ? Keep2 : Keep);
  }
  functions.AddExtFunc(TWICE, nullptr, "twice.$");
  functions.AddParam(TWICE, QSCRIPT_TYPE_INT, 1);
  functions.SetResult(TWICE, QSCRIPT_TYPE_INT, 1);
  callbacks.Add(TWICE, RigTwice);
}

bool CompileRig::Compile(const std::string& source, const char* name) {
  // An earlier program's bytes go first, so a failed compile cannot leave them for Run.
  code.clear();
  return compiler.CompileSource(name, source.data(), source.size(), &code);
}

std::string CompileRig::Listing() const {
  return scriptasm::Disassemble(code);
}

int CompileRig::Run() {
  if (vm.LoadMemory("test.vcx", code.data(), code.size()) != QSCRIPT_LOADED) return -1;
  return vm.Run();
}

int CompileRig::CompileAndRun(const std::string& source, int64_t limit) {
  if (!Compile(source)) return -1;
  if (vm.LoadMemory("test.vcx", code.data(), code.size()) != QSCRIPT_LOADED) return -1;
  vm.SetStepLimit(limit);
  return vm.Run();
}

std::string CompileRig::Kept() const {
  std::string all;
  for (const std::string& k : kept) all += (all.empty() ? "" : ", ") + k;
  return all;
}
