#include "qscripttypeprobe.h"

#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptcompblocks.h>
#include <engine/script/qscriptstacktypebase.h>
#include <engine/script/qscripttyperegistry.h>

#include <cstring>

#include "qscripttokenizer.h"

using namespace QScriptCompBlocks;

namespace {

// The name the probe programs are loaded under (never a file).
constexpr const char* kProbeName = "temp_parser.vcx";

}  // namespace

QScriptTypeProbe::QScriptTypeProbe(const QScriptHeader& header_, QScriptExFuncCallbacks* callbacks,
                                   QScriptTypeRegistry* types_)
    : header(header_), types(types_), vm(header_, callbacks, types_, nullptr) {
  for (const auto& [id, type] : types->Types()) names.emplace_back(type->GetName().cstr(), id);
  // A probe that fails answers "no" to its question; the writer hears of it from the compiler alone.
  vm.SetQuiet(true);
}

int QScriptTypeProbe::TypeByName(const char* text) const {
  if (QScriptKeywordClass(text) == QSCRIPT_KW_VOID) return QSCRIPT_TYPE_VOID;
  // Every name of a source is looked up: most differ at once.
  for (const auto& [name, id] : names)
    if ((name.empty() || name[0] == text[0]) && name == text) return id;
  return QSCRIPT_TYPE_NONE;
}

std::string QScriptTypeProbe::TypeName(int id) const {
  const QScriptStackTypeBase* type = types->Find(id);
  return type ? type->GetName().cstr() : "";
}

bool QScriptTypeProbe::IsShareable(int id) const {
  const QScriptStackTypeBase* type = types->Find(id);
  return type && type->IsShareable();
}

bool QScriptTypeProbe::Registered(int id) const {
  return id != QSCRIPT_TYPE_NONE && id != QSCRIPT_TYPE_VOID && types->Find(id) != nullptr;
}

bool QScriptTypeProbe::ResultType(BaseBlock* block, int* type) {
  *type = ResultType(block);
  return *type != QSCRIPT_TYPE_NONE;
}

int QScriptTypeProbe::ResultType(BaseBlock* block) {
  if (!block) return QSCRIPT_TYPE_NONE;
  switch (block->kind) {
    case VARIABLE_DEF:
      return static_cast<VariableDef*>(block)->type;
    case OPERATOR: {
      auto* op = static_cast<Operator*>(block);
      return op->resultType != QSCRIPT_TYPE_NONE ? op->resultType : OperatorType(op);
    }
    case VARIABLE_CALL:
      return static_cast<VariableCall*>(block)->def->type;
    case SWIZZLE: {
      // The elements picked have the type of the value they are picked
      // from.
      auto* s = static_cast<Swizzle*>(block);
      if (s->resultType == QSCRIPT_TYPE_NONE) s->resultType = ResultType(s->child.get());
      return s->resultType;
    }
    case CONSTANT:
      return static_cast<Constant*>(block)->type;
    case ARRAY_DECL:
      return static_cast<ArrayDecl*>(block)->type;
    case FUNCTION_CALL:
      return static_cast<FunctionCall*>(block)->resultType;
    case CONVERT:
      return static_cast<Convert*>(block)->type;
    default:
      return QSCRIPT_TYPE_NONE;
  }
}

int QScriptTypeProbe::OperatorType(Operator* op) {
  const int l = ResultType(op->left.get());
  const int r = ResultType(op->right.get());
  if (op->op == OP_ASSIGN && (!op->left || op->left->kind != VARIABLE_CALL)) return QSCRIPT_TYPE_NONE;
  op->resultType = Probe(op->op, l, r);
  return op->resultType;
}

int QScriptTypeProbe::Probe(int op, int l, int r) {
  // Only answers for registered types are kept, and types stay registered.
  Recent* kept = op >= 0 && op < RECENT_OPERATORS ? &recent[op] : nullptr;
  if (kept && kept->l == l && kept->r == r && l != QSCRIPT_TYPE_NONE) return kept->type;
  if (!Registered(l) || !Registered(r) || QScriptOperatorOpcode(op) == QSCRIPT_OP_END)
    return QSCRIPT_TYPE_NONE;
  const auto key = std::make_tuple(op, l, r);
  auto it = operatorTypes.find(key);
  if (it != operatorTypes.end()) {
    if (kept) *kept = Recent{l, r, it->second};
    return it->second;
  }
  // Left in variable 0, right in variable 1; the right value is pushed
  // first (the left one is on top when the operator runs).
  QScriptCodeWriter w(header);
  w.Op(QSCRIPT_OP_ADDVAR, l, 0, QSCRIPT_SECTION_LOCAL);
  w.Op(QSCRIPT_OP_ADDVAR, r, 1, QSCRIPT_SECTION_LOCAL);
  w.Op(QSCRIPT_OP_PUSHVAR, r, 1);
  if (op == OP_ASSIGN) {
    w.Op(QSCRIPT_OP_ASSIGN, l, 0);
  } else {
    w.Op(QSCRIPT_OP_PUSHVAR, l, 0);
    w.Op(QScriptOperatorOpcode(op));
  }
  w.End();
  int top = QSCRIPT_TYPE_NONE;
  int type = QSCRIPT_TYPE_NONE;
  if (Run(w.Bytes(), &top) == QSCRIPT_FINISHED) type = op == OP_ASSIGN ? l : top;
  operatorTypes[key] = type;
  if (kept) *kept = Recent{l, r, type};
  return type;
}

bool QScriptTypeProbe::CanConvert(int to, int from) {
  if (!Registered(to) || !Registered(from)) return false;
  const auto key = std::make_pair(to, from);
  auto it = conversions.find(key);
  if (it != conversions.end()) return it->second;
  QScriptCodeWriter w(header);
  w.Op(QSCRIPT_OP_ADDVAR, from, 0, QSCRIPT_SECTION_LOCAL);
  w.Op(QSCRIPT_OP_PUSHVAR, from, 0);
  w.Op(QSCRIPT_OP_CONVERT, to);
  w.End();
  int top;
  const bool ok = Run(w.Bytes(), &top) == QSCRIPT_FINISHED;
  conversions[key] = ok;
  return ok;
}

bool QScriptTypeProbe::CanAssign(BaseBlock* block, int type) {
  // As the operator "=" of a variable of the type and the block.
  return Probe(OP_ASSIGN, type, ResultType(block)) != QSCRIPT_TYPE_NONE;
}

int QScriptTypeProbe::Run(const std::vector<uint8_t>& code, int* top) {
  probes++;
  *top = QSCRIPT_TYPE_NONE;
  if (vm.LoadMemory(kProbeName, code.data(), code.size()) != QSCRIPT_LOADED) return QSCRIPT_NO_FILE;
  const int result = vm.Run();
  if (result == QSCRIPT_FINISHED) *top = vm.GetStack()->TopType();
  vm.Reset();
  return result;
}
