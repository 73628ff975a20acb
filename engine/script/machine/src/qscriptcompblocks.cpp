#include <engine/script/qscriptcompblocks.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace QScriptCompBlocks {

namespace {

// Deep copies of a list; false when some block cannot be copied.
bool CloneList(const BlockList& from, BlockList* to) {
  for (const BlockPtr& b : from) {
    BaseBlock* copy = b ? b->Clone() : nullptr;
    if (b && !copy) return false;
    to->emplace_back(copy);
  }
  return true;
}

// A deep copy of an owned block; false when it cannot be copied.
bool CloneOwned(const BlockPtr& from, BlockPtr* to) {
  if (!from) return true;
  to->reset(from->Clone());
  return *to != nullptr;
}

}  // namespace

namespace {
thread_local int g_sourceLine = 0;
thread_local int g_sourceFile = 0;
}  // namespace

void SetSourceLine(int line, int file) {
  g_sourceLine = line;
  g_sourceFile = file;
}
int SourceLine() {
  return g_sourceLine;
}
int SourceFile() {
  return g_sourceFile;
}

namespace {

// Free blocks by size class (16 bytes each, up to 256 bytes), per thread,
// kept for the thread's life: at most what one compile of the thread held
// at once. Under
// AddressSanitizer every block is a plain allocation, so that a block used
// after it was deleted is still found.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr size_t kGrain = 16;
constexpr size_t kClasses = 16;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that blocks deleted late in a thread's (or
// the program's) end still have a pool to go to.
struct BlockPool {
  FreeBlock* free[kClasses];
};

thread_local BlockPool g_blockPool = {};

size_t SizeClass(size_t size) {
  return (size + kGrain - 1) / kGrain - 1;
}

}  // namespace

void* BaseBlock::operator new(size_t size) {
  const size_t c = SizeClass(size);
  if (!kPooled || c >= kClasses) return ::operator new(size);
  if (FreeBlock* b = g_blockPool.free[c]) {
    g_blockPool.free[c] = b->next;
    // The next block of the class is asked for soon (a parse makes them in
    // runs), and taking it reads its link: fetched now, that read waits on
    // no cache miss.
    if (b->next) __builtin_prefetch(b->next, 1);
    return b;
  }
  return ::operator new((c + 1) * kGrain);
}

void BaseBlock::operator delete(void* p, size_t size) {
  if (!p) return;
  const size_t c = SizeClass(size);
  if (!kPooled || c >= kClasses) {
    ::operator delete(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  b->next = g_blockPool.free[c];
  g_blockPool.free[c] = b;
}

BaseBlock::~BaseBlock() = default;

BaseBlock* BaseBlock::CloneBase(BaseBlock* copy) const {
  copy->bracketLevel = bracketLevel;
  copy->line = line;
  copy->file = file;
  if (!CloneOwned(child, &copy->child)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

BaseBlock* Operator::Clone() const {
  auto* copy = new Operator(op);
  copy->resultType = resultType;
  copy->count = count;
  if (!CloneOwned(left, &copy->left) || !CloneOwned(right, &copy->right)) {
    delete copy;
    return nullptr;
  }
  return CloneBase(copy);
}

BaseBlock* Constant::Clone() const {
  return CloneBase(new Constant(type, text));
}

BaseBlock* ArrayDecl::Clone() const {
  auto* copy = new ArrayDecl(type);
  if (!CloneList(items, &copy->items)) {
    delete copy;
    return nullptr;
  }
  return CloneBase(copy);
}

BaseBlock* VariableCall::Clone() const {
  auto* copy = new VariableCall(def);
  if (!CloneList(indices, &copy->indices)) {
    delete copy;
    return nullptr;
  }
  return CloneBase(copy);
}

BaseBlock* FunctionCall::Clone() const {
  auto* copy = new FunctionCall(resultType, resultCount, name);
  // The call's return address is its own: writers of the copy that target
  // an address of the list target that address's copy.
  std::map<const PushMemAddress*, PushMemAddress*> addresses;
  for (const BlockPtr& b : list) {
    BaseBlock* c = b ? b->Clone() : nullptr;
    if (b && !c) {
      delete copy;
      return nullptr;
    }
    if (b && b->kind == PUSH_MEM_ADDRESS)
      addresses[static_cast<const PushMemAddress*>(b.get())] = static_cast<PushMemAddress*>(c);
    copy->list.emplace_back(c);
  }
  for (BlockPtr& b : copy->list) {
    if (!b || b->kind != PUSH_MEM_WRITER) continue;
    auto* w = static_cast<PushMemWriter*>(b.get());
    auto it = addresses.find(w->GetTarget());
    if (it != addresses.end()) w->SetTarget(it->second);
  }
  return CloneBase(copy);
}

BaseBlock* CopyTopStack::Clone() const {
  return CloneBase(new CopyTopStack(instances));
}

BaseBlock* Convert::Clone() const {
  return CloneBase(new Convert(type, count));
}

BaseBlock* Swizzle::Clone() const {
  auto* copy = new Swizzle;
  copy->resultType = resultType;
  copy->operandCount = operandCount;
  if (!CloneList(indices, &copy->indices)) {
    delete copy;
    return nullptr;
  }
  return CloneBase(copy);
}

BaseBlock* ExternalFunc::Clone() const {
  return CloneBase(new ExternalFunc(id));
}

BaseBlock* PopTop::Clone() const {
  return CloneBase(new PopTop(count));
}

BaseBlock* StackObjToTop::Clone() const {
  auto* copy = new StackObjToTop(depth);
  if (!CloneOwned(block, &copy->block)) {
    delete copy;
    return nullptr;
  }
  return CloneBase(copy);
}

PushMemWriter::~PushMemWriter() {
  SetTarget(nullptr);
}

BaseBlock* PushMemWriter::Clone() const {
  auto* copy = new PushMemWriter(isReturn);
  copy->SetTarget(target);
  return CloneBase(copy);
}

void PushMemWriter::SetTarget(PushMemAddress* address) {
  if (target) {
    std::vector<PushMemWriter*>& w = target->writers;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
  }
  target = address;
  if (target) target->writers.push_back(this);
}

PushMemAddress::~PushMemAddress() {
  for (PushMemWriter* w : writers) w->target = nullptr;
}

}  // namespace QScriptCompBlocks

const char* QScriptBlockName(int kind) {
  static const char* const kNames[] = {"var def",        "operator",      "push const", nullptr,
                                       "push var",       "func call",     nullptr,      "converttop",
                                       nullptr,          "ext func",      "var remove", "poptop",
                                       "stackobjtotop",  "goto start",    "var lock",   "var unlock",
                                       "push mem write", "push mem addr", "interrupt",  "Scope"};
  if (kind < 0 || kind >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) || !kNames[kind])
    return "Unknown block";
  return kNames[kind];
}

const char* QScriptOperatorName(int op) {
  static const char* const kNames[QScriptCompBlocks::OP_COUNT] = {
      "%", "*", "/", "+", "-", "==", "!=", "<", ">", "<=", ">=", "||", "&&", "="};
  return op >= 0 && op < QScriptCompBlocks::OP_COUNT ? kNames[op] : "undefined";
}

int QScriptOperatorOpcode(int op) {
  static const int kOpcodes[QScriptCompBlocks::OP_COUNT] = {
      QSCRIPT_OP_MOD,     QSCRIPT_OP_MUL,        QSCRIPT_OP_DIV,           QSCRIPT_OP_ADD,
      QSCRIPT_OP_SUB,     QSCRIPT_OP_EQUAL,      QSCRIPT_OP_NOT_EQUAL,     QSCRIPT_OP_LESS,
      QSCRIPT_OP_GREATER, QSCRIPT_OP_LESS_EQUAL, QSCRIPT_OP_GREATER_EQUAL, QSCRIPT_OP_OR,
      QSCRIPT_OP_AND,     QSCRIPT_OP_ASSIGN};
  return op >= 0 && op < QScriptCompBlocks::OP_COUNT ? kOpcodes[op] : QSCRIPT_OP_END;
}

QScriptCompBlocks::Constant* QScriptSwizzleIndex(const char* name) {
  static const char* const kVector = "xyzw";
  static const char* const kColour = "rgba";
  if (!name || !name[0]) return nullptr;
  int index = -1;
  if (!name[1]) {
    const char* v = std::strchr(kVector, name[0]);
    const char* c = std::strchr(kColour, name[0]);
    if (v) index = static_cast<int>(v - kVector);
    if (c) index = static_cast<int>(c - kColour);
  } else if (name[0] == 'm' && name[1] >= '0' && name[1] <= '3' && name[2] >= '0' && name[2] <= '3' &&
             !name[3]) {
    index = (name[1] - '0') * 4 + (name[2] - '0');
  }
  if (index < 0) return nullptr;
  return new QScriptCompBlocks::Constant(QSCRIPT_TYPE_INT, std::to_string(index));
}
