#include <engine/script/qscriptvirtualmachine.h>

#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptstacktypebase.h>
#include <engine/script/qscripttyperegistry.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfilebytes.h>
#include <tessel/qos.h>

#include <climits>
#include <cstring>

#include "qscriptvalues.h"

const QScriptVirtualMachine::Handler QScriptVirtualMachine::kHandlers[QSCRIPT_OP_END] = {
    &QScriptVirtualMachine::OpAssignOffset,  &QScriptVirtualMachine::OpAssign,
    &QScriptVirtualMachine::OpAdd,           &QScriptVirtualMachine::OpSub,
    &QScriptVirtualMachine::OpMul,           &QScriptVirtualMachine::OpDiv,
    &QScriptVirtualMachine::OpMod,           &QScriptVirtualMachine::OpEqual,
    &QScriptVirtualMachine::OpNotEqual,      &QScriptVirtualMachine::OpLess,
    &QScriptVirtualMachine::OpGreater,       &QScriptVirtualMachine::OpLessEqual,
    &QScriptVirtualMachine::OpGreaterEqual,  &QScriptVirtualMachine::OpOr,
    &QScriptVirtualMachine::OpAnd,           &QScriptVirtualMachine::OpConvert,
    &QScriptVirtualMachine::OpAddVar,        &QScriptVirtualMachine::OpKillVar,
    &QScriptVirtualMachine::OpPushConst,     &QScriptVirtualMachine::OpPushVar,
    &QScriptVirtualMachine::OpPushVarOffset, &QScriptVirtualMachine::OpPop,
    &QScriptVirtualMachine::OpPopAt,         &QScriptVirtualMachine::OpCopyTop,
    &QScriptVirtualMachine::OpCopyAt,        &QScriptVirtualMachine::OpLockVars,
    &QScriptVirtualMachine::OpUnlockVars,    &QScriptVirtualMachine::OpExtFunc,
    &QScriptVirtualMachine::OpInterrupt,     &QScriptVirtualMachine::OpGoto,
};

QScriptVirtualMachine::QScriptVirtualMachine(const QScriptHeader& expectedHeader,
                                             QScriptExFuncCallbacks* callbacks_, QScriptTypeRegistry* types_,
                                             void* hostData_)
    : callbacks(callbacks_), types(types_), expected(expectedHeader), hostData(hostData_) {
  stack.SetFiles(&files);
  vars.SetFiles(&files);
  if (callbacks) files.SetFolder(callbacks->GetFileFolder());
  types->BindStacks(&stack, &vars);
  if (!types->Find(QSCRIPT_TYPE_INT)) qerr("QScriptVirtualMachine: the type registry holds no int type");
}

QScriptVirtualMachine::~QScriptVirtualMachine() {
  ClearStack();
  ClearVarStack(types, &vars);
  types->UnbindStacks(&stack, &vars);
}

void QScriptVirtualMachine::Unload() {
  image.clear();
  image.shrink_to_fit();
  code = QByteReader(nullptr, 0);
  loaded = false;
  codeStart = 0;
  ClearStack();
  ClearVarStack(types, &vars);
  // Values that still named a file are gone with the stacks.
  files.CloseAll();
}

int QScriptVirtualMachine::LoadFile(const char* path) {
  if (!path || !*path) {
    Unload();
    interrupt = false;
    return state = QSCRIPT_NO_FILE;
  }
  // Jump targets are 32-bit offsets: longer files cannot be scripts.
  const int64_t size = QFileSize(path);
  if (size > INT_MAX) {
    Unload();
    qwarn("QScriptVirtualMachine::LoadFile: '%s' is too large for a script", path);
    return state = QSCRIPT_NOT_SUPPORTED;
  }
  uint8_t* data = nullptr;
  size_t bytes = 0;
  if (size < 0 || QLoadFileBytes(path, &data, &bytes) != QFILEBYTES_OK) {
    Unload();
    interrupt = false;
    return state = QSCRIPT_NO_FILE;
  }
  const int r = LoadMemory(path, data, bytes);
  qfree(data);
  return r;
}

int QScriptVirtualMachine::LoadMemory(const char* name, const uint8_t* data, size_t size) {
  Unload();
  interrupt = false;
  if (size > static_cast<size_t>(INT_MAX)) return state = QSCRIPT_NOT_SUPPORTED;
  image.assign(data, data + size);
  code = QByteReader(image.data(), image.size());
  loaded = true;
  const size_t n = name ? std::strlen(name) : 0;
  if (n < 4 || std::strcmp(name + n - 4, ".vcx") != 0) return state = QSCRIPT_NOT_SUPPORTED;
  QScriptHeader found;
  state = QScriptCodeReader::CheckHeader(image.data(), image.size(), expected, &found, &codeStart);
  code.Seek(codeStart);
  return state;
}

QScriptHeader QScriptVirtualMachine::GetFileHeader() const {
  QScriptHeader found;
  if (!loaded) return found;
  size_t start;
  QScriptCodeReader::CheckHeader(image.data(), image.size(), expected, &found, &start);
  return found;
}

void QScriptVirtualMachine::Reset() {
  ClearStack();
  ClearVarStack(types, &vars);
}

void QScriptVirtualMachine::ClearStack() {
  types->BindStacks(&stack, nullptr);
  stack.Clear();
}

void QScriptVirtualMachine::ClearVarStack(QScriptTypeRegistry* types, QScriptVariableStack* vars) {
  vars->ClearLocks();
  types->BindStacks(nullptr, vars);
  int section, index;
  while (vars->Newest(&section, &index)) {
    const QScriptVariableStack::Entry e = vars->Section(section)[static_cast<size_t>(index)];
    QScriptStackTypeBase* type = types->Find(e.type);
    if (!type) {
      qwarn("QScriptVirtualMachine::ClearVarStack: Type %d does not exist", e.type);
      return;
    }
    const int before = vars->Count();
    // Older variables may share the id (recursion): remove exactly this one.
    vars->Pin(section, index);
    type->RemoveVar(e.varId);
    if (vars->Count() == before) vars->RemoveStackSection(e.varId);
    vars->Unpin();
    if (vars->Count() == before) return;
  }
}

bool QScriptVirtualMachine::Refuse(const char* reason) {
  refusal = reason;
  return false;
}

int QScriptVirtualMachine::RuntimeError(size_t pc) {
  qwarn("QScriptVirtualMachine::Run: runtime error at code position %d (op '%s')%s%s.", static_cast<int>(pc),
        QScriptOpcodeName(currentOpcode), refusal ? ": " : "", refusal ? refusal : "");
  refusal = nullptr;
  ClearStack();
  ClearVarStack(types, &vars);
  files.CloseAll();
  return state = QSCRIPT_RUNTIME_ERROR;
}

int QScriptVirtualMachine::Run() {
  if (state != QSCRIPT_LOADED) return state;
  interrupt = false;
  refusal = nullptr;
  types->BindStacks(&stack, &vars);
  int64_t steps = 0;
  for (;;) {
    const size_t pc = code.Pos();
    currentOpcode = -1;
    const int32_t op = code.S32LE();
    if (!code.Ok()) {
      Refuse("the code ends without the end instruction");
      return RuntimeError(pc);
    }
    if (op == QSCRIPT_OP_END) {
      code.Seek(codeStart);
      return QSCRIPT_FINISHED;
    }
    currentOpcode = op;
    if (static_cast<uint32_t>(op) >= static_cast<uint32_t>(QSCRIPT_OP_END)) {
      Refuse("undefined opcode");
      return RuntimeError(pc);
    }
    if (stepLimit > 0 && ++steps > stepLimit) {
      Refuse("step limit reached");
      return RuntimeError(pc);
    }
    if (!(this->*kHandlers[op])()) {
      if (interrupt) return QSCRIPT_INTERRUPTED;
      return RuntimeError(pc);
    }
  }
}

QScriptStackTypeBase* QScriptVirtualMachine::TypeOperand(int32_t typeId) {
  typeRegister = typeId;
  QScriptStackTypeBase* type = types->Find(typeId);
  if (!type) Refuse("type not registered");
  return type;
}

QScriptStackTypeBase* QScriptVirtualMachine::TopType() {
  QScriptStackTypeBase* type = types->Find(stack.TopType());
  if (!type) Refuse(stack.IsEmpty() ? "the operand stack is empty" : "type not registered");
  return type;
}

bool QScriptVirtualMachine::PopIndex(int32_t* v) {
  return stack.PopInt(v) || Refuse("offset, depth or target is not an int");
}

bool QScriptVirtualMachine::OpAssignOffset() {
  int32_t t, id, k;
  if (!ReadOperand(&t) || !ReadOperand(&id)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && PopIndex(&k) && type->Assign(qscript_detail::WrapAdd(id, k));
}

bool QScriptVirtualMachine::OpAssign() {
  int32_t t, id;
  if (!ReadOperand(&t) || !ReadOperand(&id)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && type->Assign(id);
}

bool QScriptVirtualMachine::OpAdd() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpAdd();
}
bool QScriptVirtualMachine::OpSub() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpSub();
}
bool QScriptVirtualMachine::OpMul() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpMul();
}
bool QScriptVirtualMachine::OpDiv() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpDiv();
}
bool QScriptVirtualMachine::OpMod() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpMod();
}
bool QScriptVirtualMachine::OpEqual() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpEqual();
}
bool QScriptVirtualMachine::OpNotEqual() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpNotEqual();
}
bool QScriptVirtualMachine::OpLess() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpLess();
}
bool QScriptVirtualMachine::OpGreater() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpGreater();
}
bool QScriptVirtualMachine::OpLessEqual() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpLessEqual();
}
bool QScriptVirtualMachine::OpGreaterEqual() {
  QScriptStackTypeBase* type = TopType();
  return type && type->OpGreaterEqual();
}

bool QScriptVirtualMachine::Logical(bool isAnd) {
  QScriptStackTypeBase* first = types->Find(stack.TypeAt(0));
  QScriptStackTypeBase* second = types->Find(stack.TypeAt(1));
  if (!first || !second) return Refuse("needs two values with a truth value");
  bool a, b;
  if (!first->PopCondition(&a) || !second->PopCondition(&b)) return Refuse("value without a truth value");
  return stack.PushInt(isAnd ? (a && b) : (a || b));
}
bool QScriptVirtualMachine::OpOr() {
  return Logical(false);
}
bool QScriptVirtualMachine::OpAnd() {
  return Logical(true);
}

bool QScriptVirtualMachine::OpConvert() {
  int32_t t;
  if (!ReadOperand(&t)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && type->Convert();
}

bool QScriptVirtualMachine::OpAddVar() {
  int32_t t, id, section;
  if (!ReadOperand(&t) || !ReadOperand(&id) || !ReadOperand(&section)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  if (!type) return false;
  // Values of types that cannot be shared (files, engine objects) are only
  // meaningful to the machine that made them.
  if (section == QSCRIPT_SECTION_SHARED && !type->IsShareable()) return Refuse("type cannot be shared");
  return type->AddVar(id, section);
}

bool QScriptVirtualMachine::OpKillVar() {
  int32_t t, id;
  if (!ReadOperand(&t) || !ReadOperand(&id)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && type->RemoveVar(id);
}

bool QScriptVirtualMachine::OpPushConst() {
  int32_t t;
  if (!ReadOperand(&t)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && type->PushConst(code);
}

bool QScriptVirtualMachine::OpPushVar() {
  int32_t t, id;
  if (!ReadOperand(&t) || !ReadOperand(&id)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && type->PushVar(id);
}

bool QScriptVirtualMachine::OpPushVarOffset() {
  int32_t t, id, k;
  if (!ReadOperand(&t) || !ReadOperand(&id)) return false;
  QScriptStackTypeBase* type = TypeOperand(t);
  return type && PopIndex(&k) && type->PushVar(qscript_detail::WrapAdd(id, k));
}

bool QScriptVirtualMachine::OpPop() {
  QScriptStackTypeBase* type = TopType();
  typeRegister = stack.TopType();
  return type && type->Pop();
}

bool QScriptVirtualMachine::OpPopAt() {
  int32_t d;
  if (!PopIndex(&d)) return false;
  typeRegister = stack.TypeAt(d);
  QScriptStackTypeBase* type = types->Find(typeRegister);
  if (!type) return Refuse("depth below the bottom of the stack");
  return type->PopAt(d);
}

bool QScriptVirtualMachine::OpCopyTop() {
  QScriptStackTypeBase* type = types->Find(typeRegister);
  return type ? type->CopyTop() : Refuse("no type in the type register");
}

bool QScriptVirtualMachine::OpCopyAt() {
  int32_t d;
  if (!PopIndex(&d)) return false;
  typeRegister = stack.TypeAt(d);
  QScriptStackTypeBase* type = types->Find(typeRegister);
  if (!type) return Refuse("depth below the bottom of the stack");
  return type->CopyAt(d);
}

bool QScriptVirtualMachine::OpLockVars() {
  vars.Lock();
  return true;
}

bool QScriptVirtualMachine::OpUnlockVars() {
  vars.Unlock();
  return true;
}

bool QScriptVirtualMachine::OpExtFunc() {
  int32_t id;
  if (!ReadOperand(&id)) return false;
  if (!callbacks || !callbacks->Find(id)) return Refuse("no such external function");
  return callbacks->Call(id, &stack, hostData);
}

bool QScriptVirtualMachine::OpInterrupt() {
  interrupt = true;
  return false;
}

bool QScriptVirtualMachine::OpGoto() {
  QScriptStackTypeBase* type = TopType();
  bool condition;
  if (!type) return false;
  if (!type->PopCondition(&condition)) return Refuse("value without a truth value");
  int32_t target;
  if (!PopIndex(&target)) return false;
  if (condition) return true;
  // A target must leave room for an opcode inside the code.
  if (target < static_cast<int32_t>(codeStart) || static_cast<size_t>(target) + 4 > image.size())
    return Refuse("jump target outside the code");
  code.Seek(static_cast<size_t>(target));
  return true;
}

void QScriptVirtualMachine::dbgPrintVM() const {
  qdbg("-----------------\n");
  qdbg("dbgPrintVM Start\n");
  qdbg("FilePos: %d\n", static_cast<int>(code.Pos()));
  qdbg("Op '%s'\n", QScriptOpcodeName(currentOpcode));
  stack.Dump();
  vars.Dump();
  qdbg("dbgPrintVM End\n");
  qdbg("-----------------\n");
}
