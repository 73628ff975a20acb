#include "qscriptcodegenerator.h"

#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptcompblocks.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace QScriptCompBlocks;

namespace {

// An int constant's text: its leading decimal digits, 0 without any;
// beyond the int range it stays at the largest int.
int32_t IntValue(const std::string& text) {
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

// A float constant's text as a decimal number (independent of the C
// locale); 0.0 when it does not read, infinity beyond the float range.
float FloatValue(const std::string& text) {
  float f = 0.0f;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), f, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) return HUGE_VALF;
  return r.ec == std::errc() ? f : 0.0f;
}

// Brings the value at a depth to the top: a copy above, the original gone.
void ToTop(QScriptCodeWriter& out, int depth) {
  out.PushInt(depth);
  out.Op(QSCRIPT_OP_COPY_AT);
  out.PushInt(depth + 1);
  out.Op(QSCRIPT_OP_POP_AT);
}

// Checks an element's index, just computed, against the size of its array
// (an index outside stops the script instead of reaching the variable
// beside the array). A constant index within the array needs no check.
void CheckIndex(QScriptCodeWriter& out, const BaseBlock* index, int size) {
  size = std::max(size, 1);
  if (index->kind == CONSTANT) {
    const auto* c = static_cast<const Constant*>(index);
    if (c->type == QSCRIPT_TYPE_INT && IntValue(c->text) < size) return;
  }
  out.IndexCheck(size);
}

int Id(int slot, int j) {
  return static_cast<int>(static_cast<uint32_t>(slot) + static_cast<uint32_t>(j));
}

}  // namespace

bool QScriptCodeGenerator::Generate(const char* path, Scope* root) {
  const size_t n = path ? std::strlen(path) : 0;
  if (n < 4 || std::strcmp(path + n - 4, ".vcx") != 0) {
    qwarn("QScriptCodeGenerator::Generate: Extension not supported '%s'.", path ? path : "");
    return false;
  }
  std::vector<uint8_t> code;
  if (!GenerateCode(root, &code)) {
    qwarn("QScriptCodeGenerator::Generate: Code generation failed '%s'.", path);
    return false;
  }
  // Written beside the target under a name of its own, then renamed over
  // it: a machine that loads the file meanwhile (another program compiling
  // the same source, a script folder scanned twice) reads the old file or
  // the new one, never half of one.
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), ".%08x.part", static_cast<unsigned>(std::random_device{}()));
  const std::string temp = std::string(path) + suffix;
  if (!QWriteFile(temp.c_str(), code.data(), static_cast<int>(code.size())) ||
      !QReplaceFile(temp.c_str(), path)) {
    QRemoveFile(temp.c_str());
    qwarn("QScriptCodeGenerator::Generate: Can't write '%s'.", path);
    return false;
  }
  return true;
}

bool QScriptCodeGenerator::GenerateCode(Scope* root, std::vector<uint8_t>* code) {
  QScriptCodeWriter out(header);
  lines.Clear();
  failedLine = 0;
  failedFile = -1;
  failedReason = "";
  if (!root || !EmitScope(root, out)) return false;
  out.End();
  if (!out.Ok() || out.Bytes().size() > static_cast<size_t>(INT_MAX)) return false;
  *code = out.Bytes();
  return true;
}

bool QScriptCodeGenerator::EmitScope(Scope* scope, QScriptCodeWriter& out) {
  for (BlockPtr& b : scope->children) {
    if (b->line > 0 && b->kind != SCOPE &&
        (lines.entries.empty() || lines.entries.back().line != b->line ||
         lines.entries.back().file != b->file))
      lines.entries.push_back(QScriptLineTable::Entry{static_cast<uint32_t>(out.Pos()), b->line, b->file});
    const bool ok = b->kind == SCOPE ? EmitScope(static_cast<Scope*>(b.get()), out) : EmitBlock(b.get(), out);
    if (!ok) {
      NoteFailure(b.get());
      return false;
    }
  }
  return true;
}

void QScriptCodeGenerator::NoteFailure(const BaseBlock* block) {
  if (failedLine > 0) return;
  // A block the compiler added itself has no line: the statement before it.
  if (block->line > 0) {
    failedLine = block->line;
    failedFile = block->file;
  } else if (!lines.entries.empty()) {
    failedLine = lines.entries.back().line;
    failedFile = lines.entries.back().file;
  }
}

bool QScriptCodeGenerator::EmitBlock(BaseBlock* block, QScriptCodeWriter& out) {
  if (!block) return false;
  switch (block->kind) {
    case VARIABLE_DEF: {
      auto* d = static_cast<VariableDef*>(block);
      for (int j = 0; j < std::max(d->count, 1); j++)
        out.Op(QSCRIPT_OP_ADDVAR, d->type, Id(d->slot, j), d->storage);
      return true;
    }
    case OPERATOR: {
      auto* o = static_cast<Operator*>(block);
      if (o->right && !EmitBlock(o->right.get(), out)) return false;
      if (o->op == OP_ASSIGN) {
        if (!o->left || o->left->kind != VARIABLE_CALL) return false;
        auto* v = static_cast<VariableCall*>(o->left.get());
        const int k = static_cast<int>(v->indices.size());
        if (k == 0) {
          out.Op(QSCRIPT_OP_ASSIGN, v->def->type, v->def->slot);
          return true;
        }
        // The deepest of the k values comes to the top and is stored at its
        // index; the stored values stay, in order.
        for (int s = 0; s < k; s++) {
          ToTop(out, k - 1);
          BaseBlock* index = v->indices[static_cast<size_t>(s)].get();
          if (!EmitBlock(index, out)) return false;
          CheckIndex(out, index, v->def->count);
          out.Op(QSCRIPT_OP_ASSIGN_OFFSET, v->def->type, v->def->slot);
        }
        return true;
      }
      if (!o->left || !EmitBlock(o->left.get(), out)) return false;
      const int opcode = QScriptOperatorOpcode(o->op);
      if (opcode == QSCRIPT_OP_END) return false;
      if (o->count < 2) {
        out.Op(opcode);
        return true;
      }
      // n right values under n left values: each pair comes to the top,
      // left above right, and leaves its result above the earlier ones.
      const int n = o->count;
      for (int e = n - 1; e >= 0; e--) {
        ToTop(out, e + n);
        ToTop(out, n);
        out.Op(opcode);
      }
      return true;
    }
    case CONSTANT: {
      auto* c = static_cast<Constant*>(block);
      switch (c->type) {
        case QSCRIPT_TYPE_FLOAT:
          out.PushFloat(FloatValue(c->text));
          return true;
        case QSCRIPT_TYPE_INT:
          out.PushInt(IntValue(c->text));
          return true;
        case QSCRIPT_TYPE_STRING:
          out.PushString(c->text.data(), c->text.size());
          return true;
        default:
          // Only the default result of a function has another type.
          failedReason = "a function can give only an int, a float or a string";
          return false;
      }
    }
    case ARRAY_DECL:
      for (BlockPtr& item : static_cast<ArrayDecl*>(block)->items)
        if (!EmitBlock(item.get(), out)) return false;
      return true;
    case VARIABLE_CALL: {
      auto* v = static_cast<VariableCall*>(block);
      if (v->indices.empty()) {
        out.Op(QSCRIPT_OP_PUSHVAR, v->def->type, v->def->slot);
        return true;
      }
      for (BlockPtr& i : v->indices) {
        if (!EmitBlock(i.get(), out)) return false;
        CheckIndex(out, i.get(), v->def->count);
        out.Op(QSCRIPT_OP_PUSHVAR_OFFSET, v->def->type, v->def->slot);
      }
      return true;
    }
    case FUNCTION_CALL:
      for (BlockPtr& b : static_cast<FunctionCall*>(block)->list)
        if (!EmitBlock(b.get(), out)) return false;
      return true;
    case COPY_TOP_STACK: {
      if (!EmitBlock(block->child.get(), out)) return false;
      for (int i = 1; i < static_cast<CopyTopStack*>(block)->instances; i++) out.Op(QSCRIPT_OP_COPY_TOP);
      return true;
    }
    case CONVERT: {
      auto* c = static_cast<Convert*>(block);
      if (c->child && !EmitBlock(c->child.get(), out)) return false;
      if (c->count < 2) {
        out.Op(QSCRIPT_OP_CONVERT, c->type);
        return true;
      }
      // Each of the n values in turn comes to the top and is converted.
      for (int i = 0; i < c->count; i++) {
        ToTop(out, c->count - 1);
        out.Op(QSCRIPT_OP_CONVERT, c->type);
      }
      return true;
    }
    case SWIZZLE: {
      auto* s = static_cast<Swizzle*>(block);
      if (!EmitBlock(s->child.get(), out)) return false;
      const int n = s->operandCount;
      const int k = static_cast<int>(s->indices.size());
      // Copies of the picked elements above the operand's values, which
      // then go.
      for (int j = 0; j < k; j++) {
        if (!EmitBlock(s->indices[static_cast<size_t>(j)].get(), out)) return false;
        CheckIndex(out, s->indices[static_cast<size_t>(j)].get(), n);
        out.PushInt(n - 1);
        out.Op(QSCRIPT_OP_SUB);
        if (j > 0) {
          out.PushInt(j);
          out.Op(QSCRIPT_OP_ADD);
        }
        out.Op(QSCRIPT_OP_COPY_AT);
      }
      for (int i = 0; i < n; i++) {
        out.PushInt(k);
        out.Op(QSCRIPT_OP_POP_AT);
      }
      return true;
    }
    case EXTERNAL_FUNC:
      out.Op(QSCRIPT_OP_EXTFUNC, static_cast<ExternalFunc*>(block)->id);
      return true;
    case VARIABLE_REMOVE: {
      const VariableDef* d = static_cast<VariableRemove*>(block)->def;
      for (int j = std::max(d->count, 1) - 1; j >= 0; j--)
        out.Op(QSCRIPT_OP_KILLVAR, d->type, Id(d->slot, j));
      return true;
    }
    case POP_TOP: {
      if (block->child && !EmitBlock(block->child.get(), out)) return false;
      for (int i = 0; i < static_cast<PopTop*>(block)->count; i++) out.Op(QSCRIPT_OP_POP);
      return true;
    }
    case STACK_OBJ_TO_TOP: {
      auto* s = static_cast<StackObjToTop*>(block);
      if (s->block && !EmitBlock(s->block.get(), out)) return false;
      ToTop(out, s->depth);
      return true;
    }
    case GOTO:
      out.Op(QSCRIPT_OP_GOTO);
      return true;
    case VAR_LOCK:
      out.Op(QSCRIPT_OP_LOCK_VARS);
      return true;
    case VAR_UNLOCK:
      out.Op(QSCRIPT_OP_UNLOCK_VARS);
      return true;
    case PUSH_MEM_WRITER: {
      auto* w = static_cast<PushMemWriter*>(block);
      const PushMemAddress* target = w->GetTarget();
      // A target not yet written is patched in when it is; a writer without
      // a target points at its own word.
      w->pos = out.PushTarget(-1);
      out.PatchWord(w->pos, target ? target->address : w->pos);
      return true;
    }
    case PUSH_MEM_ADDRESS: {
      auto* a = static_cast<PushMemAddress*>(block);
      a->address = out.Pos();
      for (PushMemWriter* w : a->Writers())
        if (w->pos >= 0) out.PatchWord(w->pos, a->address);
      return true;
    }
    case INTERRUPT:
      out.Op(QSCRIPT_OP_INTERRUPT);
      return true;
    case SCOPE:
      return EmitScope(static_cast<Scope*>(block), out);
    default:
      return false;
  }
}
