/*
 * Loads compiled scripts and interprets them on an operand stack and a variable stack. Loading
 * copies the bytes into image, checks the header and sets the code reader to the first
 * instruction; Run then fetches and executes from the reader's position until the end instruction,
 * an interrupt or an error. Type objects from the registry do the work on values, except for a
 * shorter path for plain ints and floats, and they act on whichever stacks are bound to them. An
 * interrupted script can be continued by calling Run again, while a runtime error empties the
 * stacks and needs a new load.
 */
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

#include "qscriptvalues.h"

// The registry and the callbacks are kept as plain pointers and not deleted here. The registry
// must not be null and must outlive the machine, whose destructor still uses it; the callbacks may
// be null, and then each external function call is refused.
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
  // The values go first, because removing variables needs the type objects still bound to these
  // stacks.
  ClearStack();
  ClearVarStack(types, &vars);
  types->UnbindStacks(&stack, &vars);
}

// Does not set state; each loading path stores its own result afterwards.
void QScriptVirtualMachine::Unload() {
  image.clear();
  image.shrink_to_fit();
  // The reader pointed into the storage that image has just given up.
  code = QByteReader(nullptr, 0);
  loaded = false;
  codeStart = 0;
  ClearStack();
  ClearVarStack(types, &vars);
  // Values that still named a file are gone with the stacks.
  files.CloseAll();
}

// An external function called by the script could call back into the machine. Replacing image at
// that moment would leave the fetch loop with a dangling base pointer, so loading and nested runs
// are refused. The refusal leaves state untouched.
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
  // LoadMemory has copied the bytes into image, so the buffer is no longer needed whatever the
  // result.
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
  // Set before the name and header are checked, so GetFileHeader can still describe a script that
  // was refused. Run goes by state instead.
  loaded = true;
  const size_t n = name ? std::strlen(name) : 0;
  // The comparison is case-sensitive: "a.vcx" passes and "a.VCX" does not.
  if (n < 4 || std::strcmp(name + n - 4, ".vcx") != 0) return state = QSCRIPT_NOT_SUPPORTED;
  QScriptHeader found;
  state = QScriptCodeReader::CheckHeader(image.data(), image.size(), expected, &found, &codeStart);
  code.Seek(codeStart);
  return state;
}

QScriptHeader QScriptVirtualMachine::GetFileHeader() const {
  QScriptHeader found;
  if (!loaded) return found;
  // Parses the image again instead of keeping a copy; start is needed only as an output argument,
  // so codeStart stays unchanged.
  size_t start;
  QScriptCodeReader::CheckHeader(image.data(), image.size(), expected, &found, &start);
  return found;
}

// Keeps the image and the code position: after an interrupt, the next Run goes on behind the
// interrupt instruction, but with empty stacks.
void QScriptVirtualMachine::Reset() {
  ClearStack();
  ClearVarStack(types, &vars);
}

void QScriptVirtualMachine::ClearStack() {
  // The registry comes from outside and may have been bound to other stacks since, so ours are
  // bound again before values are dropped.
  types->BindStacks(&stack, nullptr);
  stack.Clear();
}

// Removes variables one at a time, starting with the one Newest reports, so that each type can
// take part in the removal of its own values.
void QScriptVirtualMachine::ClearVarStack(QScriptTypeRegistry* types, QScriptVariableStack* vars) {
  vars->ClearLocks();
  types->BindStacks(nullptr, vars);
  int section, index;
  while (vars->Newest(&section, &index)) {
    // A copy, because the removal below changes the section that holds the entry.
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
    // If the type did not remove the variable, it is taken off directly. If the count still has
    // not changed, the loop gives up instead of finding the same entry forever.
    if (vars->Count() == before) vars->RemoveStackSection(e.varId);
    vars->Unpin();
    if (vars->Count() == before) return;
  }
}

// Takes the position of the failing instruction, not the one after it. The reason in refusal is
// optional and is cleared once printed. The new state makes later calls of Run return at once
// until a load succeeds.
int QScriptVirtualMachine::RuntimeError(size_t pc) {
  qwarn("QScriptVirtualMachine::Run: runtime error at code position %d (op '%s')%s%s.", static_cast<int>(pc),
        QScriptOpcodeName(currentOpcode), refusal ? ": " : "", refusal ? refusal : "");
  refusal = nullptr;
  ClearStack();
  ClearVarStack(types, &vars);
  files.CloseAll();
  return state = QSCRIPT_RUNTIME_ERROR;
}

// Compares exact classes: a registered subclass of the int or float type may behave differently,
// so its presence turns the inline path off and its own methods get called.
bool QScriptVirtualMachine::StandardNumbers() const {
  const QScriptStackTypeBase* i = types->Find(QSCRIPT_TYPE_INT);
  const QScriptStackTypeBase* f = types->Find(QSCRIPT_TYPE_FLOAT);
  return i && f && typeid(*i) == typeid(QScriptStackTypeInt) && typeid(*f) == typeid(QScriptStackTypeFloat);
}

namespace {

// A little-endian word of the code (the fetch loop has checked the bounds).
int32_t WordAt(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift, since a high byte of 128 or more would not
  // fit a signed int. The bytes 1, 2, 0, 0 give 513.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool IsNumber(int type) {
  return type == QSCRIPT_TYPE_INT || type == QSCRIPT_TYPE_FLOAT;
}

}  // namespace

bool QScriptVirtualMachine::PopIndex(int32_t* v) {
  return stack.PopInt(v) || Refuse("offset, depth or target is not an int");
}

QScriptStackTypeBase* QScriptVirtualMachine::TopType() {
  QScriptStackTypeBase* type = types->Find(stack.TopType());
  if (!type) Refuse(stack.IsEmpty() ? "the operand stack is empty" : "type not registered");
  return type;
}

// The id goes into typeRegister even when the lookup fails; a later "Copy top stack" takes its
// type from there.
QScriptStackTypeBase* QScriptVirtualMachine::TypeOperand(int32_t typeId) {
  typeRegister = typeId;
  QScriptStackTypeBase* type = types->Find(typeId);
  if (!type) Refuse("type not registered");
  return type;
}

[[gnu::always_inline]] inline bool QScriptVirtualMachine::Operator(int op, bool inlineNumbers) {
  const QScriptStack::Entry* left = stack.Top();
  const QScriptStack::Entry* right = stack.At(1);
  // Both operands must be numbers. An int on top of a string goes to the type object, which can
  // join them.
  if (inlineNumbers && left && right && IsNumber(left->type) && IsNumber(right->type)) {
    int type = 0;
    uint32_t word = 0;
    const bool done = left->type == QSCRIPT_TYPE_INT
                          ? qscript_detail::IntOperator(op, static_cast<int32_t>(left->word), right->type,
                                                        right->word, &type, &word)
                          : qscript_detail::FloatOperator(op, std::bit_cast<float>(left->word), right->type,
                                                          right->word, &type, &word);
    if (!done) return false;
    // Two operands become one result: the left entry is dropped and the right one overwritten. The
    // word was computed beforehand, as left and right point into the stack.
    stack.Drop();
    return stack.ReplaceTop(type, word);
  }
  QScriptStackTypeBase* t = TopType();
  if (!t) return false;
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
    // Execute passes only the arithmetic and comparison opcodes, so "greater or equal" is the one
    // left here.
    default:
      return t->OpGreaterEqual();
  }
}

// Jumps when the condition is false. The condition lies on top with the target below it, and both
// are popped either way. The target is an absolute byte offset into the image: with condition 0
// and target 64, pc becomes 64; with condition 1 it stays at the next instruction.
[[gnu::always_inline]] inline bool QScriptVirtualMachine::Goto(size_t* pc, bool inlineNumbers) {
  bool condition;
  int32_t v;
  // A top value that is not an int falls through to its own type, which decides what counts as
  // true.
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

// Inlined into the fetch loop: its switch is the dispatch of every
// instruction.
[[gnu::always_inline]] inline bool QScriptVirtualMachine::Execute(int op, int32_t a, int32_t b, int32_t c,
                                                                  size_t* pc, bool inlineNumbers) {
  QScriptStackTypeBase* type;
  int32_t k;
  switch (op) {
    case QSCRIPT_OP_ASSIGN_OFFSET:
      type = TypeOperand(a);
      // The offset lies above the value to assign and is popped first. With base id 100 and offset
      // 3 the variable is 103; the sum wraps instead of overflowing.
      return type && PopIndex(&k) && type->Assign(qscript_detail::WrapAdd(b, k));
    case QSCRIPT_OP_ASSIGN: {
      typeRegister = a;
      const QScriptStack::Entry* top = stack.Top();
      // A value assigned to its own type stays on the stack as it is.
      if (inlineNumbers && top && top->type == a && IsNumber(a)) {
        const QScriptVariableStack::SetAnswer r = vars.SetWord(b, a, top->word);
        return r != QScriptVariableStack::SET_REFUSED || Refuse("variable of another type");
      }
      type = TypeOperand(a);
      return type && type->Assign(b);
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
      return type && type->Convert();
    case QSCRIPT_OP_ADDVAR:
      type = TypeOperand(a);
      if (!type) return false;
      // Values of types that cannot be shared (files, engine objects) are
      // only meaningful to the machine that made them.
      if (c == QSCRIPT_SECTION_SHARED && !type->IsShareable()) return Refuse("type cannot be shared");
      return type->AddVar(b, c);
    case QSCRIPT_OP_KILLVAR:
      type = TypeOperand(a);
      return type && type->RemoveVar(b);
    case QSCRIPT_OP_PUSHCONST:
      typeRegister = a;
      if (inlineNumbers && IsNumber(a)) {
        // The fetch loop has checked only the type word; the constant behind it needs its own
        // bounds check.
        if (image.size() - *pc < 4) return Refuse("constant runs past the end of the code");
        const uint32_t w = static_cast<uint32_t>(WordAt(image.data() + *pc));
        *pc += 4;
        return stack.PushWord(a, w);
      }
      type = TypeOperand(a);
      if (!type) return false;
      // Constants of other types have lengths known only to the type, so the reader is placed at
      // pc and pc is taken back from it afterwards.
      code.Seek(*pc);
      if (!type->PushConst(code)) return Refuse("constant refused or running past the end of the code");
      *pc = code.Pos();
      return true;
    case QSCRIPT_OP_PUSHVAR:
      typeRegister = a;
      if (inlineNumbers && IsNumber(a)) {
        uint32_t w;
        return (vars.GetWord(b, a, &w) || Refuse("no variable of that id and type")) && stack.PushWord(a, w);
      }
      type = TypeOperand(a);
      return type && type->PushVar(b);
    case QSCRIPT_OP_PUSHVAR_OFFSET:
      type = TypeOperand(a);
      return type && PopIndex(&k) && type->PushVar(qscript_detail::WrapAdd(b, k));
    case QSCRIPT_OP_POP:
      // The register keeps the type of the value being popped, which a following "Copy top stack"
      // will use.
      typeRegister = stack.TopType();
      if (inlineNumbers && IsNumber(typeRegister)) return stack.Drop();
      type = TopType();
      return type && type->Pop();
    case QSCRIPT_OP_POP_AT:
      if (!PopIndex(&k)) return false;
      typeRegister = stack.TypeAt(k);
      type = types->Find(typeRegister);
      if (!type) return Refuse("depth below the bottom of the stack");
      return type->PopAt(k);
    case QSCRIPT_OP_COPY_TOP:
      // The type comes from the last instruction that set the register, not from the entry now on
      // top.
      type = types->Find(typeRegister);
      return type ? type->CopyTop() : Refuse("no type in the type register");
    case QSCRIPT_OP_COPY_AT:
      if (!PopIndex(&k)) return false;
      typeRegister = stack.TypeAt(k);
      type = types->Find(typeRegister);
      if (!type) return Refuse("depth below the bottom of the stack");
      return type->CopyAt(k);
    case QSCRIPT_OP_LOCK_VARS:
      vars.Lock();
      return true;
    case QSCRIPT_OP_UNLOCK_VARS:
      vars.Unlock();
      return true;
    case QSCRIPT_OP_EXTFUNC: {
      QScriptExFunc f = callbacks ? callbacks->Find(a) : nullptr;
      if (!f) return Refuse("no such external function");
      // A false answer from the external function ends the run with a runtime error.
      return f(&stack, hostData);
    }
    case QSCRIPT_OP_INTERRUPT:
      interrupt = true;
      // False leaves the fetch loop, which tells this apart from an error by the interrupt flag.
      return false;
    case QSCRIPT_OP_GOTO:
      return Goto(pc, inlineNumbers);
    default:
      return Refuse("undefined opcode");
  }
}

int QScriptVirtualMachine::Run() {
  // Finishing and interrupting leave state at QSCRIPT_LOADED, so Run can be called again: from the
  // start after the end instruction, or from behind the interrupt.
  if (state != QSCRIPT_LOADED) return state;
  if (Busy("Run")) return QSCRIPT_RUNTIME_ERROR;
  running = true;
  const int result = FetchLoop();
  running = false;
  return result;
}

// Reads an opcode and its operand words with one bounds check and
// dispatches by a switch. Instructions on the standard int and float types
// run inline here with the types' own arithmetic (qscriptvalues.h);
// everything else goes to the type objects.
int QScriptVirtualMachine::FetchLoop() {
  interrupt = false;
  refusal = nullptr;
  types->BindStacks(&stack, &vars);
  // Decided once per run, so the registered int and float types must not change while the script
  // runs.
  const bool inlineNumbers = StandardNumbers();
  const uint8_t* base = image.data();
  const size_t size = image.size();
  // Without a limit the count can never reach it.
  const int64_t limit = stepLimit > 0 ? stepLimit : INT64_MAX;
  size_t pc = code.Pos();
  int64_t steps = 0;
  for (;;) {
    const size_t at = pc;
    int32_t op, a = 0, b = 0, c = 0;
    int operands;
    // An opcode and at most three operands take 16 bytes. Words beyond the instruction's own count
    // belong to the code that follows and are ignored. The unsigned subtraction relies on pc never
    // passing size.
    if (size - pc >= 16) {
      // Room for the longest instruction: read it whole, use what it has.
      op = WordAt(base + pc);
      a = WordAt(base + pc + 4);
      b = WordAt(base + pc + 8);
      c = WordAt(base + pc + 12);
      operands = QScriptOperandCount(op);
    } else {
      if (size - pc < 4) {
        // No opcode could be read, so the message names it "undefined" and not the previous
        // instruction.
        currentOpcode = -1;
        code.Seek(pc);
        Refuse("the code ends without the end instruction");
        return RuntimeError(at);
      }
      op = WordAt(base + pc);
      operands = QScriptOperandCount(op);
      // With 15 bytes left, 11 follow the opcode, so an addvar with its 12 bytes of operands is
      // refused.
      if (operands > 0 && size - pc - 4 < static_cast<size_t>(operands) * 4) {
        currentOpcode = op;
        Refuse("operand runs past the end of the code");
        return RuntimeError(at);
      }
      if (operands > 0) a = WordAt(base + pc + 4);
      if (operands > 1) b = WordAt(base + pc + 8);
      if (operands > 2) c = WordAt(base + pc + 12);
    }
    currentOpcode = op;
    if (op == QSCRIPT_OP_END) {
      // Rewinds for the next Run. The stacks are left alone, so the host can still read results
      // from them.
      code.Seek(codeStart);
      return QSCRIPT_FINISHED;
    }
    if (operands < 0) {
      Refuse("undefined opcode");
      return RuntimeError(at);
    }
    // Moved on before executing, so that a jump can overwrite pc and a pushconst finds its
    // constant there: at position 40 it has one operand, and the constant starts at 48.
    pc += 4 + static_cast<size_t>(operands) * 4;
    // With a limit of 3, the fourth instruction is refused before it has any effect. The end
    // instruction is not counted, and each Run starts again from zero.
    if (++steps > limit) {
      Refuse("step limit reached");
      return RuntimeError(at);
    }
    if (!Execute(op, a, b, c, &pc, inlineNumbers)) {
      if (interrupt) {
        code.Seek(pc);
        return QSCRIPT_INTERRUPTED;
      }
      return RuntimeError(at);
    }
  }
}

// Both values are popped and evaluated, with no short circuit, and the result is pushed as int 1
// or 0. Both types are looked up before the first pop, because it shifts the depths.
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
  // This is the reader's position, which the fetch loop updates only at some points; during a run
  // it can lag behind the instruction named next.
  qdbg("FilePos: %d\n", static_cast<int>(code.Pos()));
  qdbg("Op '%s'\n", QScriptOpcodeName(currentOpcode));
  stack.Dump();
  vars.Dump();
  qdbg("dbgPrintVM End\n");
  qdbg("-----------------\n");
}
