#include <engine/script/qscriptvirtualmachine.h>

#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptstacktypefloat.h>
#include <engine/script/qscriptstacktypeint.h>
#include <engine/script/qscripttyperegistry.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfilebytes.h>
#include <tessel/qos.h>

#include <bit>
#include <climits>
#include <cstring>
#include <typeinfo>

#include "qscriptmachinecode.h"
#include "qscriptvalues.h"

using qscript_detail::CodeWord;
using qscript_detail::IsNumberType;

namespace {

const char* const kNoVariableToRemove = "no variable of that id and type to remove";

}  // namespace

QScriptVirtualMachine::QScriptVirtualMachine(const QScriptHeader& expectedHeader,
                                             QScriptExFuncCallbacks* callbacks_, QScriptTypeRegistry* types_,
                                             void* hostData_)
    : callbacks(callbacks_),
      types(types_),
      machine(std::make_unique<QScriptMachineCode>()),
      expected(expectedHeader),
      hostData(hostData_) {
  stack.SetFiles(&files);
  vars.SetFiles(&files);
  files.SetWhere([](const void* m) { return static_cast<const QScriptVirtualMachine*>(m)->Where(); }, this);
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
  machine->Clear();
  codeStart = 0;
  ClearStack();
  ClearVarStack(types, &vars);
  // Values that still named a file are gone with the stacks.
  files.CloseAll();
}

bool QScriptVirtualMachine::Busy(const char* what) const {
  if (!running) return false;
  qwarn("QScriptVirtualMachine::%s: refused while the machine runs", what);
  return true;
}

int QScriptVirtualMachine::LoadFile(const char* path) {
  if (Busy("LoadFile")) return QSCRIPT_NO_FILE;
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
  if (Busy("LoadMemory")) return QSCRIPT_NO_FILE;
  Unload();
  interrupt = false;
  if (size > static_cast<size_t>(INT_MAX)) return state = QSCRIPT_NOT_SUPPORTED;
  image.assign(data, data + size);
  code = QByteReader(image.data(), image.size());
  loaded = true;
  this->name = name ? name : "";
  lines.Clear();
  const size_t n = name ? std::strlen(name) : 0;
  if (n < 4 || std::strcmp(name + n - 4, ".vcx") != 0) return state = QSCRIPT_NOT_SUPPORTED;
  QScriptHeader found;
  state = QScriptCodeReader::CheckHeader(image.data(), image.size(), expected, &found, &codeStart);
  code.Seek(codeStart);
  if (state == QSCRIPT_LOADED) machine->Build(image.data(), image.size(), codeStart, StandardNumbers());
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

std::string QScriptVirtualMachine::WhereAt(size_t pc) const {
  // The statement's source file and line when the machine knows its lines,
  // else the loaded file's name.
  int line = 0;
  std::string file;
  if (lines.Find(pc, &line, &file)) return " In '" + file + "' line " + std::to_string(line) + ".";
  return name.empty() ? std::string() : " In '" + name + "'.";
}

std::string QScriptVirtualMachine::Where() const {
  return running ? WhereAt(static_cast<size_t>(currentOffset)) : std::string();
}

int QScriptVirtualMachine::RuntimeError(size_t pc) {
  const std::string where = WhereAt(pc);
  // Every stop says why; an instruction whose own path named nothing had
  // operands it does not take.
  if (!HasReason()) refusal = "its operands are not of the types it takes";
  if (!quiet)
    qwarn("QScriptVirtualMachine::Run: Runtime error at code position %d (op '%s')%s%s.%s",
          static_cast<int>(pc), QScriptOpcodeName(currentOpcode), refusal ? ": " : "", refusal ? refusal : "",
          where.c_str());
  refusal = nullptr;
  // The read position stays at the failed instruction (whatever constants
  // the run had read through it before).
  code.Seek(pc);
  ClearStack();
  ClearVarStack(types, &vars);
  files.CloseAll();
  return state = QSCRIPT_RUNTIME_ERROR;
}

bool QScriptVirtualMachine::StandardNumbers() const {
  const QScriptStackTypeBase* i = types->Find(QSCRIPT_TYPE_INT);
  const QScriptStackTypeBase* f = types->Find(QSCRIPT_TYPE_FLOAT);
  return i && f && typeid(*i) == typeid(QScriptStackTypeInt) && typeid(*f) == typeid(QScriptStackTypeFloat);
}

bool QScriptVirtualMachine::CheckIndex(int32_t size) {
  const QScriptStack::Entry* top = stack.Top();
  if (!top || top->type != QSCRIPT_TYPE_INT) return Refuse("the array index is not an int");
  const int32_t k = static_cast<int32_t>(top->word);
  if (k >= 0 && k < size) return true;
  refusalText = "index " + std::to_string(k) + " is outside the array";
  if (size < 1)
    refusalText += ": it has no elements";
  else
    refusalText += " of " + std::to_string(size) + (size == 1 ? " element" : " elements") + " (0 to " +
                   std::to_string(size - 1) + ")";
  return Refuse(refusalText.c_str());
}

void QScriptVirtualMachine::CreateOpenedFileFor(int32_t varId) {
  const QScriptStack::Entry* top = stack.Top();
  if (!top || top->type != QSCRIPT_TYPE_FILE || !files.IsPending(top->word)) return;
  // Closed first, as when the variable goes; then the new file is made (it
  // may be the same file: the old one has written all it holds).
  CloseFileOf(varId);
  files.Create(top->word);
}

void QScriptVirtualMachine::CloseFileOf(int32_t varId) {
  // As when the variable goes: its file closes and every copy of the value
  // is stale.
  uint32_t handle = 0;
  if (!vars.GetWord(varId, QSCRIPT_TYPE_FILE, &handle) || handle == 0) return;
  files.Close(handle);
  vars.SetWord(varId, QSCRIPT_TYPE_FILE, 0);
}

bool QScriptVirtualMachine::ExternalRefused(int32_t id) {
  // A callback that reports its own reason (a file word's, a stale engine
  // value's) has set none here.
  if (HasReason()) return false;
  refusalText = "the external function " + std::to_string(id);
  if (callbacks) {
    const std::string name = callbacks->NameOf(id);
    if (!name.empty()) refusalText = "'" + name + "'";
  }
  refusalText += " refused its arguments or could not give its result";
  return Refuse(refusalText.c_str());
}

bool QScriptVirtualMachine::HasReason() {
  if (refusal) return true;
  // An instruction that failed for want of room says so here too, beside
  // where it stands (the stack and the string check report without a place).
  if (stack.overflowed) {
    refusal = "the operand stack is full (calls or expressions nested too deeply)";
    return true;
  }
  if (const size_t len = qscript_detail::TakeRefusedStringLength()) {
    refusalText = "a text of " + std::to_string(len) + " characters is longer than a script's longest (" +
                  std::to_string(QSCRIPT_MAX_STRING) + ")";
    refusal = refusalText.c_str();
    return true;
  }
  return false;
}

std::string QScriptVirtualMachine::TypeName(int typeId) const {
  const QScriptStackTypeBase* t = types->Find(typeId);
  const qstring name = t ? t->GetName() : qstring("");
  return name.cstr() && *name.cstr() ? std::string(name.cstr()) : "type " + std::to_string(typeId);
}

bool QScriptVirtualMachine::StoreRefused(int32_t typeId) {
  if (HasReason()) return false;
  if (stack.IsEmpty()) return Refuse("the operand stack is empty");
  refusalText = "a value of type " + TypeName(stack.TopType()) + " cannot be stored in a variable of type " +
                TypeName(typeId);
  return Refuse(refusalText.c_str());
}

bool QScriptVirtualMachine::PopIndex(int32_t* v) {
  return stack.PopInt(v) || Refuse("offset, depth or target is not an int");
}

QScriptStackTypeBase* QScriptVirtualMachine::TopType() {
  QScriptStackTypeBase* type = types->Find(stack.TopType());
  if (!type) Refuse(stack.IsEmpty() ? "the operand stack is empty" : "type not registered");
  return type;
}

QScriptStackTypeBase* QScriptVirtualMachine::TypeOperand(int32_t typeId) {
  typeRegister = typeId;
  QScriptStackTypeBase* type = types->Find(typeId);
  if (!type) Refuse("type not registered");
  return type;
}

[[gnu::always_inline]] inline bool QScriptVirtualMachine::Operator(int op, bool inlineNumbers) {
  const QScriptStack::Entry* left = stack.Top();
  const QScriptStack::Entry* right = stack.At(1);
  if (inlineNumbers && left && right && IsNumberType(left->type) && IsNumberType(right->type)) {
    int type = 0;
    uint32_t word = 0;
    const bool done = left->type == QSCRIPT_TYPE_INT
                          ? qscript_detail::IntOperator(op, static_cast<int32_t>(left->word), right->type,
                                                        right->word, &type, &word)
                          : qscript_detail::FloatOperator(op, std::bit_cast<float>(left->word), right->type,
                                                          right->word, &type, &word);
    if (!done) return false;
    stack.Drop();
    return stack.ReplaceTop(type, word);
  }
  QScriptStackTypeBase* t = TopType();
  if (!t) return false;
  if (OperatorOn(t, op)) return true;
  if (HasReason()) return false;
  if (stack.Count() < 2) return Refuse("an operator needs two values");
  refusalText = "'" + std::string(QScriptOpcodeName(op)) + "' does not take " + TypeName(stack.TopType()) +
                " on its left and " + TypeName(stack.TypeAt(1)) + " on its right";
  return Refuse(refusalText.c_str());
}

bool QScriptVirtualMachine::OperatorOn(QScriptStackTypeBase* t, int op) {
  switch (op) {
    case QSCRIPT_OP_ADD:
      return t->OpAdd();
    case QSCRIPT_OP_SUB:
      return t->OpSub();
    case QSCRIPT_OP_MUL:
      return t->OpMul();
    case QSCRIPT_OP_DIV:
      return t->OpDiv();
    case QSCRIPT_OP_MOD:
      return t->OpMod();
    case QSCRIPT_OP_EQUAL:
      return t->OpEqual();
    case QSCRIPT_OP_NOT_EQUAL:
      return t->OpNotEqual();
    case QSCRIPT_OP_LESS:
      return t->OpLess();
    case QSCRIPT_OP_GREATER:
      return t->OpGreater();
    case QSCRIPT_OP_LESS_EQUAL:
      return t->OpLessEqual();
    default:
      return t->OpGreaterEqual();
  }
}

[[gnu::always_inline]] inline bool QScriptVirtualMachine::Goto(size_t* pc, bool inlineNumbers) {
  bool condition;
  int32_t v;
  if (inlineNumbers && stack.PopInt(&v)) {
    condition = v != 0;
  } else {
    QScriptStackTypeBase* type = TopType();
    if (!type) return false;
    if (!type->PopCondition(&condition)) return Refuse("value without a truth value");
  }
  int32_t target;
  if (!PopIndex(&target)) return false;
  if (condition) return true;
  // A target must leave room for an opcode inside the code.
  if (target < static_cast<int32_t>(codeStart) || static_cast<size_t>(target) + 4 > image.size())
    return Refuse("jump target outside the code");
  *pc = static_cast<size_t>(target);
  return true;
}

bool QScriptVirtualMachine::Execute(int op, int32_t a, int32_t b, int32_t c, size_t* pc, bool inlineNumbers) {
  QScriptStackTypeBase* type;
  int32_t k;
  switch (op) {
    case QSCRIPT_OP_ASSIGN_OFFSET:
      type = TypeOperand(a);
      if (!type || !PopIndex(&k)) return false;
      if (a == QSCRIPT_TYPE_FILE) CreateOpenedFileFor(qscript_detail::WrapAdd(b, k));
      return type->Assign(qscript_detail::WrapAdd(b, k)) || StoreRefused(a);
    case QSCRIPT_OP_ASSIGN: {
      typeRegister = a;
      const QScriptStack::Entry* top = stack.Top();
      // A value assigned to its own type stays on the stack as it is.
      if (inlineNumbers && top && top->type == a && IsNumberType(a)) {
        const QScriptVariableStack::SetAnswer r = vars.SetWord(b, a, top->word);
        return r != QScriptVariableStack::SET_REFUSED || Refuse("variable of another type");
      }
      type = TypeOperand(a);
      if (a == QSCRIPT_TYPE_FILE) CreateOpenedFileFor(b);
      return type && (type->Assign(b) || StoreRefused(a));
    }
    case QSCRIPT_OP_ADD:
    case QSCRIPT_OP_SUB:
    case QSCRIPT_OP_MUL:
    case QSCRIPT_OP_DIV:
    case QSCRIPT_OP_MOD:
    case QSCRIPT_OP_EQUAL:
    case QSCRIPT_OP_NOT_EQUAL:
    case QSCRIPT_OP_LESS:
    case QSCRIPT_OP_GREATER:
    case QSCRIPT_OP_LESS_EQUAL:
    case QSCRIPT_OP_GREATER_EQUAL:
      return Operator(op, inlineNumbers);
    case QSCRIPT_OP_OR:
    case QSCRIPT_OP_AND:
      return Logical(op == QSCRIPT_OP_AND);
    case QSCRIPT_OP_CONVERT:
      type = TypeOperand(a);
      if (!type) return false;
      if (stack.IsEmpty()) return Refuse("the operand stack is empty");
      if (type->Convert()) return true;
      if (HasReason()) return false;
      refusalText = "a value of type " + TypeName(stack.TopType()) + " does not convert to " + TypeName(a);
      return Refuse(refusalText.c_str());
    case QSCRIPT_OP_ADDVAR:
      type = TypeOperand(a);
      if (!type) return false;
      // Values of types that cannot be shared (files, engine objects) are
      // only meaningful to the machine that made them.
      if (c == QSCRIPT_SECTION_SHARED && !type->IsShareable()) return Refuse("type cannot be shared");
      if (c < QSCRIPT_SECTION_LOCAL || c > QSCRIPT_SECTION_SHARED) return Refuse("no such variable section");
      return type->AddVar(b, c) || Fail("the variable stack is full");
    case QSCRIPT_OP_KILLVAR:
      type = TypeOperand(a);
      return type && (type->RemoveVar(b) || Fail(kNoVariableToRemove));
    case QSCRIPT_OP_PUSHCONST:
      typeRegister = a;
      if (inlineNumbers && IsNumberType(a)) {
        if (image.size() - *pc < 4) return Refuse("constant runs past the end of the code");
        const uint32_t w = static_cast<uint32_t>(CodeWord(image.data() + *pc));
        *pc += 4;
        return stack.PushWord(a, w);
      }
      type = TypeOperand(a);
      if (!type) return false;
      code.Seek(*pc);
      if (!type->PushConst(code)) return Refuse("constant refused or running past the end of the code");
      *pc = code.Pos();
      return true;
    case QSCRIPT_OP_PUSHVAR:
      typeRegister = a;
      if (inlineNumbers && IsNumberType(a)) {
        uint32_t w;
        return (vars.GetWord(b, a, &w) || Refuse("no variable of that id and type")) && stack.PushWord(a, w);
      }
      type = TypeOperand(a);
      return type && (type->PushVar(b) || Fail("no variable of that id and type"));
    case QSCRIPT_OP_PUSHVAR_OFFSET:
      type = TypeOperand(a);
      return type && PopIndex(&k) &&
             (type->PushVar(qscript_detail::WrapAdd(b, k)) || Fail("no variable of that id and type"));
    case QSCRIPT_OP_POP:
      typeRegister = stack.TopType();
      if (inlineNumbers && IsNumberType(typeRegister)) return stack.Drop();
      type = TopType();
      return type && (type->Pop() || Fail("the value on top could not be removed"));
    case QSCRIPT_OP_POP_AT:
      if (!PopIndex(&k)) return false;
      typeRegister = stack.TypeAt(k);
      type = types->Find(typeRegister);
      if (!type) return Refuse("depth below the bottom of the stack");
      return type->PopAt(k) || Fail("the value at that depth could not be removed");
    case QSCRIPT_OP_COPY_TOP:
      type = types->Find(typeRegister);
      if (!type) return Refuse("no type in the type register");
      if (stack.IsEmpty()) return Refuse("the operand stack is empty");
      return type->CopyTop() || Fail("the value on top is not of the type in the type register");
    case QSCRIPT_OP_COPY_AT:
      if (!PopIndex(&k)) return false;
      typeRegister = stack.TypeAt(k);
      type = types->Find(typeRegister);
      if (!type) return Refuse("depth below the bottom of the stack");
      return type->CopyAt(k) || Fail("the value at that depth could not be copied");
    case QSCRIPT_OP_LOCK_VARS:
      vars.Lock();
      return true;
    case QSCRIPT_OP_UNLOCK_VARS:
      vars.Unlock();
      return true;
    case QSCRIPT_OP_EXTFUNC: {
      QScriptExFunc f = callbacks ? callbacks->Find(a) : nullptr;
      if (!f) return Refuse("no such external function");
      if (c == QScriptMachineCode::REOPENS) CloseFileOf(b);
      files.DeferNextOpen(c == QScriptMachineCode::DEFERS);
      const bool called = f(&stack, hostData);
      files.DeferNextOpen(false);
      return called || ExternalRefused(a);
    }
    case QSCRIPT_OP_INTERRUPT:
      interrupt = true;
      return false;
    case QSCRIPT_OP_GOTO:
      return Goto(pc, inlineNumbers);
    default:
      return Refuse("undefined opcode");
  }
}

int QScriptVirtualMachine::Run() {
  if (state != QSCRIPT_LOADED) return state;
  if (Busy("Run")) return QSCRIPT_RUNTIME_ERROR;
  running = true;
  stack.overflowed = false;
  qscript_detail::TakeRefusedStringLength();
  const int result = FetchLoop();
  running = false;
  return result;
}

namespace {

// Whether a record's variables are at the places it keeps; looked up again
// when the frames have changed.
[[gnu::always_inline]] inline bool Bound(QScriptMachineCode::Insn* insn, QScriptVariableStack& vars) {
  return insn->gen == vars.Generation() ? insn->bound : QScriptMachineCode::Rebind(insn, vars);
}

}  // namespace

int QScriptVirtualMachine::NoVariableToRemove(int opcode, int offset) {
  currentOpcode = opcode;
  Refuse(kNoVariableToRemove);
  return RuntimeError(static_cast<size_t>(offset));
}

int QScriptVirtualMachine::StepLimitReached(int opcode, int offset) {
  currentOpcode = opcode;
  // A script that would never end (or not within its bound) stops here.
  Refuse("step limit reached (the script ran longer than its bound of instructions in one run)");
  return RuntimeError(static_cast<size_t>(offset));
}

// GCC and Clang dispatch each record straight to its handler's label (one
// indirect jump per record, predicted per handler); other compilers go
// through a switch.
#if defined(__GNUC__)
#define QSCRIPT_THREADED 1
#else
#define QSCRIPT_THREADED 0
#endif

// Runs the loaded code's records from the read position. A handler of the
// common cases checks first that its instruction (or every instruction of a
// joined sequence) will succeed, and otherwise hands the record to the
// general path of its head instruction: GENERIC, which runs Execute on the
// instruction's operand words, exactly as a single step. So the common
// cases change nothing that the general path would not, and every failure,
// limit and report comes from the general path.
int QScriptVirtualMachine::FetchLoop() {
  using Code = QScriptMachineCode;
  using Insn = QScriptMachineCode::Insn;
  using Entry = QScriptStack::Entry;
  interrupt = false;
  refusal = nullptr;
  types->BindStacks(&stack, &vars);
  const bool inlineNumbers = StandardNumbers();
  if (!machine->Built() || machine->Numbers() != inlineNumbers)
    machine->Build(image.data(), image.size(), codeStart, inlineNumbers);
  Insn* const base = machine->Base();
  // Instructions left in this run; without a limit it never runs out.
  int64_t budget = stepLimit > 0 ? stepLimit : INT64_MAX;
  const int64_t firstTarget = static_cast<int64_t>(codeStart);
  const uint64_t size = image.size();
  Insn* ip = machine->At(code.Pos());
  int type;
  uint32_t word;

  // Room on the operand stack for n more 4-byte values.
  // (Every value counts at least 4 bytes, so the bytes are the limit that
  // binds first.)
  static_assert(QScriptStack::MAX_ENTRIES * QSCRIPT_WORD_SIZE == QScriptStack::MAX_BYTES);
  auto room = [this](int n) { return stack.used + n * QSCRIPT_WORD_SIZE <= QScriptStack::MAX_BYTES; };
  auto push = [this](int t, uint32_t w) {
    stack.entries[stack.count++] = Entry{t, QSCRIPT_WORD_SIZE, w};
    stack.used += QSCRIPT_WORD_SIZE;
  };
  auto drop = [this]() {
    stack.count--;
    stack.used -= QSCRIPT_WORD_SIZE;
  };
  auto top = [this](int depth) -> Entry& { return stack.entries[stack.count - 1 - depth]; };
  // A goto's target as the general path checks it.
  auto validTarget = [&](int32_t t) { return t >= firstTarget && static_cast<uint64_t>(t) + 4 <= size; };

#if QSCRIPT_THREADED
#define QSCRIPT_LABEL_ADDRESS(name) &&L_##name,
  static const void* const kLabels[] = {QSCRIPT_HANDLERS(QSCRIPT_LABEL_ADDRESS)};
  if (machine->Labels() != kLabels) {
    machine->Thread(kLabels);
    // The scratch record of the first one may predate the addresses.
    ip = machine->At(code.Pos());
  }
#undef QSCRIPT_LABEL_ADDRESS
#define HANDLER(name) L_##name:
#define NEXT() goto * ip->address
#define SINGLE() goto* kLabels[ip->single]
#define GENERAL() goto L_GENERIC
  NEXT();
#else
  int handler;
#define HANDLER(name) case Code::H_##name:
#define NEXT()             \
  do {                     \
    handler = ip->handler; \
    goto dispatch;         \
  } while (0)
#define SINGLE()          \
  do {                    \
    handler = ip->single; \
    goto dispatch;        \
  } while (0)
#define GENERAL()              \
  do {                         \
    handler = Code::H_GENERIC; \
    goto dispatch;             \
  } while (0)
  handler = ip->handler;
dispatch:
  switch (handler) {
#endif

  HANDLER(GENERIC) {
    if (budget < 1) return StepLimitReached(ip->opcode, ip->offset);
    budget--;
    currentOpcode = ip->opcode;
    currentOffset = ip->offset;
    size_t pc = static_cast<size_t>(ip->next);
    if (!Execute(ip->opcode, ip->a, ip->b, ip->c, &pc, inlineNumbers)) {
      if (interrupt) {
        code.Seek(pc);
        return QSCRIPT_INTERRUPTED;
      }
      return RuntimeError(static_cast<size_t>(ip->offset));
    }
    // The next record follows unless the instruction jumped or read a
    // constant of another length than decoding assumed.
    ip = pc == static_cast<size_t>(static_cast<uint32_t>(ip[1].offset)) ? ip + 1 : machine->At(pc);
    NEXT();
  }

  HANDLER(FAULT) {
    // Named "undefined" when it is no opcode of the format (31 among them).
    currentOpcode = QScriptOperandCount(ip->opcode) < 0 ? -1 : ip->opcode;
    Refuse(ip->fault);
    return RuntimeError(static_cast<size_t>(ip->offset));
  }

  HANDLER(END) {
    currentOpcode = QSCRIPT_OP_END;
    code.Seek(codeStart);
    return QSCRIPT_FINISHED;
  }

  HANDLER(PUSHCONST_NUM) {
    if (budget < 1 || !room(1)) GENERAL();
    budget--;
    typeRegister = ip->a;
    push(ip->a, ip->imm[0]);
    ip++;
    NEXT();
  }

  HANDLER(PUSHVAR_NUM) {
    if (budget < 1 || !room(1) || !Bound(ip, vars)) GENERAL();
    budget--;
    typeRegister = ip->a;
    Code::Found(ip, 0, vars);
    push(ip->a, *ip->slot[0]);
    ip++;
    NEXT();
  }

  HANDLER(ASSIGN_NUM) {
    // A value of the variable's type is stored as it is and stays on the
    // stack; conversions take the general path.
    if (budget < 1 || stack.count < 1 || top(0).type != ip->a || !Bound(ip, vars)) GENERAL();
    budget--;
    typeRegister = ip->a;
    Code::Found(ip, 2, vars);
    *ip->slot[2] = top(0).word;
    ip++;
    NEXT();
  }

  // An array element of an int or a float by the int index on top of the
  // stack: the index gives way to the element's value.
  HANDLER(PUSHVAR_OFFSET_NUM) {
    if (budget < 1 || stack.count < 1 || top(0).type != QSCRIPT_TYPE_INT ||
        top(0).word >= Code::OFFSET_PLACES)
      GENERAL();
    {
      const Code::OffsetPlace* p = machine->Place(ip, top(0).word, vars);
      if (!p) GENERAL();
      budget--;
      typeRegister = ip->a;
      Code::Found(p, vars);
      top(0) = Entry{ip->a, QSCRIPT_WORD_SIZE, *p->word};
    }
    ip++;
    NEXT();
  }

  // [.. value, index] -> [.. value], the value stored to the element; a
  // value of another type takes the general path (it is converted).
  HANDLER(ASSIGN_OFFSET_NUM) {
    if (budget < 1 || stack.count < 2 || top(0).type != QSCRIPT_TYPE_INT ||
        top(0).word >= Code::OFFSET_PLACES || top(1).type != ip->a)
      GENERAL();
    {
      const Code::OffsetPlace* p = machine->Place(ip, top(0).word, vars);
      if (!p) GENERAL();
      budget--;
      typeRegister = ip->a;
      Code::Found(p, vars);
      drop();
      *p->word = top(0).word;
    }
    ip++;
    NEXT();
  }

  // Declaring and removing int and float variables: what their types'
  // AddVar and RemoveVar do (both types may be shared).
  HANDLER(ADDVAR_NUM) {
    if (budget < 1 || ip->c < QSCRIPT_SECTION_LOCAL || ip->c > QSCRIPT_SECTION_SHARED) GENERAL();
    budget--;
    typeRegister = ip->a;
    if (!vars.Add(ip->b, ip->a, ip->c)) {
      currentOpcode = ip->opcode;
      Refuse("the variable stack is full");
      return RuntimeError(static_cast<size_t>(ip->offset));
    }
    ip++;
    NEXT();
  }

  HANDLER(KILLVAR_NUM) {
    if (budget < 1) GENERAL();
    budget--;
    typeRegister = ip->a;
    if (!vars.RemoveStackSection(ip->b)) return NoVariableToRemove(ip->opcode, ip->offset);
    ip++;
    NEXT();
  }

  HANDLER(POP) {
    if (budget < 1 || stack.count < 1 || !IsNumberType(top(0).type)) GENERAL();
    budget--;
    typeRegister = top(0).type;
    drop();
    ip++;
    NEXT();
  }

  HANDLER(GOTO) {
    if (budget < 1 || stack.count < 2 || top(0).type != QSCRIPT_TYPE_INT || top(1).type != QSCRIPT_TYPE_INT)
      GENERAL();
    const bool condition = top(0).word != 0;
    const int32_t target = static_cast<int32_t>(top(1).word);
    if (!condition && !validTarget(target)) GENERAL();
    budget--;
    drop();
    drop();
    ip = condition ? ip + 1 : machine->At(static_cast<size_t>(target));
    NEXT();
  }

  HANDLER(LOCK) {
    if (budget < 1) GENERAL();
    budget--;
    vars.Lock();
    ip++;
    NEXT();
  }

  HANDLER(UNLOCK) {
    if (budget < 1) GENERAL();
    budget--;
    vars.Unlock();
    ip++;
    NEXT();
  }

  HANDLER(EXTFUNC) {
    if (budget < 1) GENERAL();
    // Callbacks are only ever added, never replaced: once found, an id's
    // callback stays.
    if (!ip->callback) {
      ip->callback = callbacks ? callbacks->Find(ip->a) : nullptr;
      if (!ip->callback) GENERAL();
    }
    budget--;
    currentOpcode = QSCRIPT_OP_EXTFUNC;
    currentOffset = ip->offset;
    if (ip->c == Code::REOPENS) CloseFileOf(ip->b);
    files.DeferNextOpen(ip->c == Code::DEFERS);
    if (!ip->callback(&stack, hostData)) {
      files.DeferNextOpen(false);
      ExternalRefused(ip->a);
      return RuntimeError(static_cast<size_t>(ip->offset));
    }
    files.DeferNextOpen(false);
    ip++;
    NEXT();
  }

  // The eleven operators on two numbers, with the types' own arithmetic.
#define QSCRIPT_OPERATOR_HANDLER(name, op)                                                              \
  HANDLER(name) {                                                                                       \
    if (budget < 1 || stack.count < 2 || !IsNumberType(top(0).type) || !IsNumberType(top(1).type))      \
      GENERAL();                                                                                        \
    budget--;                                                                                           \
    Entry& right = top(1);                                                                              \
    const Entry& left = top(0);                                                                         \
    if (left.type == QSCRIPT_TYPE_INT)                                                                  \
      qscript_detail::IntOperator(op, static_cast<int32_t>(left.word), right.type, right.word, &type,   \
                                  &word);                                                               \
    else                                                                                                \
      qscript_detail::FloatOperator(op, std::bit_cast<float>(left.word), right.type, right.word, &type, \
                                    &word);                                                             \
    drop();                                                                                             \
    right = Entry{type, QSCRIPT_WORD_SIZE, word};                                                       \
    ip++;                                                                                               \
    NEXT();                                                                                             \
  }
  QSCRIPT_OPERATOR_HANDLER(ADD, QSCRIPT_OP_ADD)
  QSCRIPT_OPERATOR_HANDLER(SUB, QSCRIPT_OP_SUB)
  QSCRIPT_OPERATOR_HANDLER(MUL, QSCRIPT_OP_MUL)
  QSCRIPT_OPERATOR_HANDLER(DIV, QSCRIPT_OP_DIV)
  QSCRIPT_OPERATOR_HANDLER(MOD, QSCRIPT_OP_MOD)
  QSCRIPT_OPERATOR_HANDLER(EQUAL, QSCRIPT_OP_EQUAL)
  QSCRIPT_OPERATOR_HANDLER(NOT_EQUAL, QSCRIPT_OP_NOT_EQUAL)
  QSCRIPT_OPERATOR_HANDLER(LESS, QSCRIPT_OP_LESS)
  QSCRIPT_OPERATOR_HANDLER(GREATER, QSCRIPT_OP_GREATER)
  QSCRIPT_OPERATOR_HANDLER(LESS_EQUAL, QSCRIPT_OP_LESS_EQUAL)
  QSCRIPT_OPERATOR_HANDLER(GREATER_EQUAL, QSCRIPT_OP_GREATER_EQUAL)
#undef QSCRIPT_OPERATOR_HANDLER

  // Joined sequences: on any doubt the head instruction runs alone.
  HANDLER(PUSH2_OP) {
    if (budget < 3 || !room(2) || !Bound(ip, vars)) SINGLE();
    budget -= 3;
    typeRegister = ip->typeAfter;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    qscript_detail::Arith(ip->kernel, *ip->slot[1], *ip->slot[0], &type, &word);
    push(type, word);
    ip += 3;
    NEXT();
  }

  HANDLER(PUSH2_OP_STORE) {
    if (budget < 5 || !room(2) || !Bound(ip, vars)) SINGLE();
    budget -= 5;
    typeRegister = ip->typeAfter;
    Code::Found(ip, 2, vars);
    qscript_detail::Arith(ip->kernel, *ip->slot[1], *ip->slot[0], &type, &word);
    *ip->slot[2] = word;
    ip += 5;
    NEXT();
  }

  HANDLER(PUSH1_OP) {
    if (budget < 2 || !room(1) || stack.count < 1 || !IsNumberType(top(0).type) || !Bound(ip, vars)) SINGLE();
    budget -= 2;
    typeRegister = ip->typeAfter;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    Entry& right = top(0);
    qscript_detail::Arith(ip->kernel + (right.type == QSCRIPT_TYPE_FLOAT), *ip->slot[0], right.word, &type,
                          &word);
    right = Entry{type, QSCRIPT_WORD_SIZE, word};
    ip += 2;
    NEXT();
  }

  HANDLER(PUSH1_OP_STORE) {
    if (budget < 4 || !room(1) || stack.count < 1 || !IsNumberType(top(0).type) || !Bound(ip, vars)) SINGLE();
    budget -= 4;
    typeRegister = ip->typeAfter;
    Code::Found(ip, 2, vars);
    const Entry& right = top(0);
    qscript_detail::Arith(ip->kernel + (right.type == QSCRIPT_TYPE_FLOAT), *ip->slot[0], right.word, &type,
                          &word);
    *ip->slot[2] = word;
    drop();
    ip += 4;
    NEXT();
  }

  HANDLER(STORE_POP) {
    if (budget < 2 || stack.count < 1 || top(0).type != ip->type[2] || !Bound(ip, vars)) SINGLE();
    budget -= 2;
    typeRegister = ip->typeAfter;
    Code::Found(ip, 2, vars);
    *ip->slot[2] = top(0).word;
    drop();
    ip += 2;
    NEXT();
  }

  HANDLER(BRANCH) {
    if (budget < 5 || !room(3) || !Bound(ip, vars)) SINGLE();
    budget -= 5;
    typeRegister = ip->typeAfter;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    qscript_detail::Arith(ip->kernel, *ip->slot[2], *ip->slot[1], &type, &word);
    ip = (word & ip->condMask) != 0 ? ip + 5 : base + ip->target;
    NEXT();
  }

  HANDLER(JUMP) {
    if (budget < 3 || !room(2)) SINGLE();
    budget -= 3;
    typeRegister = QSCRIPT_TYPE_INT;
    ip = base + ip->target;
    NEXT();
  }

  // [.. address, value] -> [.. value], then to the address; LEAVE first
  // closes the function's frame.
#define QSCRIPT_RETURN_HANDLER(name, n, unlock)                                                 \
  HANDLER(name) {                                                                               \
    if (budget < n || stack.count < 2 || !room(2) || top(1).type != QSCRIPT_TYPE_INT) SINGLE(); \
    const int32_t target = static_cast<int32_t>(top(1).word);                                   \
    if (!validTarget(target)) SINGLE();                                                         \
    budget -= n;                                                                                \
    if (unlock) vars.Unlock();                                                                  \
    typeRegister = QSCRIPT_TYPE_INT;                                                            \
    top(1) = top(0);                                                                            \
    drop();                                                                                     \
    ip = machine->At(static_cast<size_t>(target));                                              \
    NEXT();                                                                                     \
  }
  QSCRIPT_RETURN_HANDLER(RETURN, 6, false)
  QSCRIPT_RETURN_HANDLER(LEAVE, 7, true)
#undef QSCRIPT_RETURN_HANDLER

  HANDLER(CALL1) {
    if (budget < 5 || !room(4) || !Bound(ip, vars)) SINGLE();
    budget -= 5;
    typeRegister = QSCRIPT_TYPE_INT;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    push(QSCRIPT_TYPE_INT, ip->imm[0]);
    push(ip->type[1], *ip->slot[1]);
    ip = base + ip->target;
    NEXT();
  }

  HANDLER(CALL2) {
    if (budget < 7 || !room(4) || !Bound(ip, vars)) SINGLE();
    budget -= 7;
    typeRegister = QSCRIPT_TYPE_INT;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    qscript_detail::Arith(ip->kernel, *ip->slot[2], *ip->slot[1], &type, &word);
    push(QSCRIPT_TYPE_INT, ip->imm[0]);
    push(type, word);
    ip = base + ip->target;
    NEXT();
  }

  HANDLER(KILL_JUMP) {
    if (budget < 4 || !room(2)) SINGLE();
    budget -= 4;
    typeRegister = ip->a;
    if (!vars.RemoveStackSection(ip->b)) return NoVariableToRemove(ip->opcode, ip->offset);
    typeRegister = QSCRIPT_TYPE_INT;
    ip = base + ip->target;
    NEXT();
  }

  HANDLER(ENTER) {
    if (budget < 4 || stack.count < 1 || top(0).type != ip->type[2] || !Code::Enter(ip, vars, top(0).word))
      SINGLE();
    budget -= 4;
    typeRegister = ip->typeAfter;
    drop();
    ip += 4;
    NEXT();
  }

  HANDLER(PUSH3_OP_OP) {
    if (budget < 5 || !room(3) || !Bound(ip, vars)) SINGLE();
    budget -= 5;
    typeRegister = ip->typeAfter;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    {
      int t1;
      uint32_t w1;
      qscript_detail::Arith(ip->kernel, *ip->slot[2], *ip->slot[1], &t1, &w1);
      qscript_detail::Arith(ip->kernel2, w1, *ip->slot[0], &type, &word);
    }
    push(type, word);
    ip += 5;
    NEXT();
  }

  // A jump back to a loop's test, and the test.
  HANDLER(JUMP_BRANCH) {
    if (budget < 3 || !room(2)) SINGLE();
    budget -= 3;
    typeRegister = QSCRIPT_TYPE_INT;
    ip = base + ip->target;
    if (budget < 5 || !room(3) || !Bound(ip, vars)) NEXT();
    budget -= 5;
    typeRegister = ip->typeAfter;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    qscript_detail::Arith(ip->kernel, *ip->slot[2], *ip->slot[1], &type, &word);
    ip = (word & ip->condMask) != 0 ? ip + 5 : base + ip->target;
    NEXT();
  }

  // The top value stored to an element by an index the record holds in
  // slot `slot_`, and popped: TOTOP_STORE_POP after the compiler brought the value
  // to the top, PUSH_STORE_POP with the index pushed just before.
#define QSCRIPT_STORE_POP_HANDLER(name, room_, slot_)                                     \
  HANDLER(name) {                                                                         \
    if (budget < ip->steps || !room(room_ + ip->checkRoom) || stack.count < 1 ||          \
        top(0).type != ip->elemType || !Bound(ip, vars) || *ip->slot[slot_] >= ip->limit) \
      SINGLE();                                                                           \
    {                                                                                     \
      const Code::OffsetPlace* p = machine->Place(ip, *ip->slot[slot_], vars);            \
      if (!p) SINGLE();                                                                   \
      budget -= ip->steps;                                                                \
      typeRegister = ip->typeAfter;                                                       \
      Code::Found(p, vars);                                                               \
      *p->word = top(0).word;                                                             \
      drop();                                                                             \
    }                                                                                     \
    ip += ip->span;                                                                       \
    NEXT();                                                                               \
  }
  QSCRIPT_STORE_POP_HANDLER(TOTOP_STORE_POP, 2, 1)

  // An operator's result stored to an element by the index in slot 2: the
  // most the sequence would hold on the stack is three values above it.
  HANDLER(PUSH2_OP_TOTOP_STORE) {
    if (budget < ip->steps || !room(3 + ip->checkRoom) || !Bound(ip, vars) || *ip->slot[2] >= ip->limit)
      SINGLE();
    {
      const Code::OffsetPlace* p = machine->Place(ip, *ip->slot[2], vars);
      if (!p) SINGLE();
      budget -= ip->steps;
      typeRegister = ip->typeAfter;
      qscript_detail::Arith(ip->kernel, *ip->slot[1], *ip->slot[0], &type, &word);
      Code::Found(p, vars);
      *p->word = word;
    }
    ip += ip->span;
    NEXT();
  }

  // Z = Y op an element by an index: nothing reaches the stack.
  HANDLER(LOAD_OP_STORE) {
    if (budget < ip->steps || !room(2 + ip->checkRoom) || !Bound(ip, vars) || *ip->slot[0] >= ip->limit)
      SINGLE();
    {
      const Code::OffsetPlace* p = machine->Place(ip, *ip->slot[0], vars);
      if (!p) SINGLE();
      budget -= ip->steps;
      typeRegister = ip->typeAfter;
      qscript_detail::Arith(ip->kernel, *ip->slot[1], *p->word, &type, &word);
      Code::Found(ip, 2, vars);
      *ip->slot[2] = word;
    }
    ip += ip->span;
    NEXT();
  }

  // A call straight into its function's entry: the return address is
  // pushed, the argument becomes the new frame's local without passing
  // the stack. When the entry cannot be made in place the argument is
  // pushed and the entry record runs on its own.
  HANDLER(CALL1_ENTER) {
    if (budget < 5 || !room(4) || !Bound(ip, vars)) SINGLE();
    budget -= 5;
    typeRegister = QSCRIPT_TYPE_INT;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    push(QSCRIPT_TYPE_INT, ip->imm[0]);
    type = ip->type[1];
    word = *ip->slot[1];
    ip = base + ip->target;
    goto enter;
  }

  HANDLER(CALL2_ENTER) {
    if (budget < 7 || !room(4) || !Bound(ip, vars)) SINGLE();
    budget -= 7;
    typeRegister = QSCRIPT_TYPE_INT;
    if (ip->lastVar >= 0) Code::Found(ip, ip->lastVar, vars);
    qscript_detail::Arith(ip->kernel, *ip->slot[2], *ip->slot[1], &type, &word);
    push(QSCRIPT_TYPE_INT, ip->imm[0]);
    ip = base + ip->target;
  enter:
    // ip is the ENTER record; type and word the argument.
    if (ip->leaf && budget >= 21 && type == ip->type[2] && room(3)) {
      // A call whose test holds and that returns its parameter: the frame
      // would be opened and closed around the test, so it is not opened.
      const Insn* test = ip + 4;
      const Insn* back = ip + 9;
      int t;
      uint32_t w;
      qscript_detail::Arith(test->kernel, (test->varMask & 4) ? word : test->imm[2],
                            (test->varMask & 2) ? word : test->imm[1], &t, &w);
      const int32_t target = static_cast<int32_t>(top(0).word);
      if ((w & test->condMask) != 0 && validTarget(target) && Code::PassFrame(vars)) {
        budget -= 4 + 5 + back->steps + 11;
        typeRegister = QSCRIPT_TYPE_INT;
        top(0) = Entry{type, QSCRIPT_WORD_SIZE, word};
        ip = machine->At(static_cast<size_t>(target));
        NEXT();
      }
    }
    if (budget < 4 || type != ip->type[2] || !Code::Enter(ip, vars, word)) {
      push(type, word);
      NEXT();
    }
    budget -= 4;
    typeRegister = ip->typeAfter;
    if (ip->enterBranch && budget >= 5 && room(3)) {
      // The function's first test on the value that entered: the new
      // local is the frame's only one, so the test's lookups end there, as
      // the entry left them.
      const Insn* test = ip + 4;
      budget -= 5;
      typeRegister = test->typeAfter;
      qscript_detail::Arith(test->kernel, (test->varMask & 4) ? word : test->imm[2],
                            (test->varMask & 2) ? word : test->imm[1], &type, &word);
      ip = (word & test->condMask) != 0 ? ip + 9 : base + test->target;
      NEXT();
    }
    ip += 4;
    NEXT();
  }

  // The function's last local removed, then the function left as LEAVE
  // leaves it (or, when that cannot be done at once, by the LEAVE record).
  HANDLER(KILL_LEAVE) {
    if (budget < 11 || !room(2) || stack.count < 2 || top(1).type != QSCRIPT_TYPE_INT) goto kill_leave;
    {
      // The frame holds nothing but the local: removed and closed at once.
      const int32_t target = static_cast<int32_t>(top(1).word);
      if (!validTarget(target) || !Code::Leave(0, ip->b, vars, &word)) goto kill_leave;
      budget -= 11;
      typeRegister = QSCRIPT_TYPE_INT;
      top(1) = top(0);
      drop();
      ip = machine->At(static_cast<size_t>(target));
      NEXT();
    }
  kill_leave:
    if (budget < 4 || !room(2)) SINGLE();
    budget -= 4;
    typeRegister = ip->a;
    if (!vars.RemoveStackSection(ip->b)) return NoVariableToRemove(ip->opcode, ip->offset);
    typeRegister = QSCRIPT_TYPE_INT;
    ip = base + ip->target;
    if (budget < 7 || stack.count < 2 || !room(2) || top(1).type != QSCRIPT_TYPE_INT) NEXT();
    {
      const int32_t target = static_cast<int32_t>(top(1).word);
      if (!validTarget(target)) NEXT();
      budget -= 7;
      vars.Unlock();
      top(1) = top(0);
      drop();
      ip = machine->At(static_cast<size_t>(target));
    }
    NEXT();
  }

  // The function's one local pushed as its value, removed and the function
  // left: the value takes the return address's place.
  HANDLER(PUSH_KILL_LEAVE) {
    if (budget < 12 || !room(3) || stack.count < 1 || top(0).type != QSCRIPT_TYPE_INT) SINGLE();
    {
      const int32_t target = static_cast<int32_t>(top(0).word);
      if (!validTarget(target) || !Code::Leave(ip->a, ip->b, vars, &word)) SINGLE();
      budget -= 12;
      typeRegister = QSCRIPT_TYPE_INT;
      top(0) = Entry{ip->a, QSCRIPT_WORD_SIZE, word};
      ip = machine->At(static_cast<size_t>(target));
    }
    NEXT();
  }

  // An element by an index pushed just before: the index never reaches
  // the stack.
  HANDLER(PUSH_LOAD) {
    if (budget < ip->steps || !room(1 + ip->checkRoom) || !Bound(ip, vars) || *ip->slot[0] >= ip->limit)
      SINGLE();
    {
      const Code::OffsetPlace* p = machine->Place(ip, *ip->slot[0], vars);
      if (!p) SINGLE();
      budget -= ip->steps;
      typeRegister = ip->typeAfter;
      Code::Found(p, vars);
      push(ip->elemType, *p->word);
    }
    ip += ip->span;
    NEXT();
  }

  QSCRIPT_STORE_POP_HANDLER(PUSH_STORE_POP, 1, 0)
#undef QSCRIPT_STORE_POP_HANDLER

  // An index check: an int index on top within its array's size stays and
  // the check's jump is taken; an int outside stops the script where the
  // check's instructions would, naming the index and the size. Anything
  // else (another value, too little room or budget) runs the instructions
  // one by one.
  HANDLER(CHECK_INDEX) {
    if (stack.count < 1 || top(0).type != QSCRIPT_TYPE_INT || !room(Code::INDEX_CHECK_ROOM)) SINGLE();
    if (top(0).word < ip->limit) {
      if (budget < ip->steps) SINGLE();
      budget -= ip->steps;
      typeRegister = QSCRIPT_TYPE_INT;
      ip = base + ip->target;
      NEXT();
    }
    // Every instruction of the check runs up to its failing last one,
    // where the run stops.
    if (budget < ip->span) SINGLE();
    currentOpcode = QSCRIPT_OP_CHECK_INDEX;
    CheckIndex(ip->checkSize);
    return RuntimeError(static_cast<size_t>(ip[ip->span - 1].offset));
  }

  // A number brought to the top from the top: copied above itself and the
  // original removed, which leaves the stack as it was.
  HANDLER(SAME_TOP) {
    if (budget < 4 || !room(2) || stack.count < 1 || !IsNumberType(top(0).type)) SINGLE();
    budget -= 4;
    typeRegister = top(0).type;
    ip += 4;
    NEXT();
  }

#if !QSCRIPT_THREADED
}
return RuntimeError(static_cast<size_t>(ip->offset));
#endif
#undef HANDLER
#undef NEXT
#undef SINGLE
#undef GENERAL
}

bool QScriptVirtualMachine::Logical(bool isAnd) {
  QScriptStackTypeBase* first = types->Find(stack.TypeAt(0));
  QScriptStackTypeBase* second = types->Find(stack.TypeAt(1));
  if (!first || !second) return Refuse("needs two values with a truth value");
  bool x, y;
  if (!first->PopCondition(&x) || !second->PopCondition(&y)) return Refuse("value without a truth value");
  return stack.PushInt(isAnd ? (x && y) : (x || y));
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
