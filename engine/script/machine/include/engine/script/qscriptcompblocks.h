// The blocks of the script compiler's block tree. The parser turns
// statements and expressions into blocks, the block tree arranges them in
// scopes with the jumps of the control flow, and the code generator writes
// one short instruction sequence per block. External functions whose call
// is more than "arguments, then extfunc" build their blocks in a compile
// hook (QScriptExFuncInterpreter), with these classes.
//
// Ownership: a block owns its child, its operands, items, indices and lists
// (deleted with it). A VariableCall and a VariableRemove only name their
// VariableDef, which lives in a scope of the tree. A PushMemWriter and the
// PushMemAddress it targets name each other; whichever dies first unhooks
// itself from the other.
//
// Thread: the one that compiles.
#pragma once

#include <engine/script/qscriptdefs.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace QScriptCompBlocks {

// Block kinds; the numbers are part of the block tree's debug listing.
enum Kind : int {
  VARIABLE_DEF = 0,
  OPERATOR = 1,
  CONSTANT = 2,
  ARRAY_DECL = 3,
  VARIABLE_CALL = 4,
  FUNCTION_CALL = 5,
  COPY_TOP_STACK = 6,
  CONVERT = 7,
  SWIZZLE = 8,
  EXTERNAL_FUNC = 9,
  VARIABLE_REMOVE = 10,
  POP_TOP = 11,
  STACK_OBJ_TO_TOP = 12,
  GOTO = 13,
  VAR_LOCK = 14,
  VAR_UNLOCK = 15,
  PUSH_MEM_WRITER = 16,
  PUSH_MEM_ADDRESS = 17,
  INTERRUPT = 18,
  SCOPE = 19,
};

// Operator ids. The id is also the precedence: a lower id binds tighter.
enum OperatorId : int {
  OP_MOD = 0,
  OP_MUL = 1,
  OP_DIV = 2,
  OP_ADD = 3,
  OP_SUB = 4,
  OP_EQUAL = 5,
  OP_NOT_EQUAL = 6,
  OP_LESS = 7,
  OP_GREATER = 8,
  OP_LESS_EQUAL = 9,
  OP_GREATER_EQUAL = 10,
  OP_OR = 11,
  OP_AND = 12,
  OP_ASSIGN = 13,
  OP_COUNT = 14,
};

// Storage classes of a variable: the sections of "addvar".
enum Storage : int {
  LOCAL = QSCRIPT_SECTION_LOCAL,
  GLOBAL = QSCRIPT_SECTION_GLOBAL,
  SHARED = QSCRIPT_SECTION_SHARED
};

// Scope kinds.
enum ScopeKind : int {
  SCOPE_PLAIN = 0,
  SCOPE_FUNCTION = 1,
  SCOPE_IF = 2,
  SCOPE_ELSE = 3,
  SCOPE_ELSE_IF = 4,
  SCOPE_LOOP = 5
};

class BaseBlock;
typedef std::unique_ptr<BaseBlock> BlockPtr;
typedef std::vector<BlockPtr> BlockList;

// The source line (1-based; 0: none) and file index that new blocks take:
// the parser sets them for each statement (per thread).
void SetSourceLine(int line, int file);
int SourceLine();
int SourceFile();

class BaseBlock {
 public:
  explicit BaseBlock(int kind_) : kind(kind_), line(SourceLine()), file(SourceFile()) {}
  virtual ~BaseBlock();
  BaseBlock(const BaseBlock&) = delete;
  BaseBlock& operator=(const BaseBlock&) = delete;

  // Blocks come from a pool of their own: a compile makes and deletes
  // thousands of small ones.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // A deep copy keeping kind and bracket level; null for the kinds that
  // are never copied (definitions, removals, locks, scopes), and for a
  // block that holds one of them.
  virtual BaseBlock* Clone() const { return nullptr; }

  int kind;
  int bracketLevel = 0;  // used only while an expression is being parsed
  int line;              // the statement's source line, 0 for blocks the compiler adds
  int file;              // index of the statement's source file (QScript::LineFiles)
  BlockPtr child;

 protected:
  // Copies the base fields (the child deeply) into a clone.
  BaseBlock* CloneBase(BaseBlock* copy) const;
};

class VariableDef : public BaseBlock {
 public:
  VariableDef(const std::string& name_, int storage_, int type_, int count_)
      : BaseBlock(VARIABLE_DEF), name(name_), storage(storage_), type(type_), count(count_) {}
  std::string name;
  int storage;
  int type;
  int slot = 0;  // first variable id
  int count;     // 0 for a single value, 2 to 100 for an array
};

class Operator : public BaseBlock {
 public:
  explicit Operator(int op_) : BaseBlock(OPERATOR), op(op_) {}
  BaseBlock* Clone() const override;
  int op;
  BlockPtr left;
  BlockPtr right;
  int resultType = QSCRIPT_TYPE_NONE;  // until known
  int count = 0;                       // element count, 0 until set
};

class Constant : public BaseBlock {
 public:
  Constant(int type_, const std::string& text_) : BaseBlock(CONSTANT), type(type_), text(text_) {}
  BaseBlock* Clone() const override;
  int type;
  std::string text;  // decimal for numbers
};

class ArrayDecl : public BaseBlock {
 public:
  static constexpr int MAX_ITEMS = 100;
  explicit ArrayDecl(int type_) : BaseBlock(ARRAY_DECL), type(type_) {}
  BaseBlock* Clone() const override;
  int type;
  BlockList items;
};

class VariableCall : public BaseBlock {
 public:
  static constexpr int MAX_INDICES = 99;
  explicit VariableCall(VariableDef* def_) : BaseBlock(VARIABLE_CALL), def(def_) {}
  BaseBlock* Clone() const override;
  VariableDef* def;  // not owned
  BlockList indices;
};

class FunctionCall : public BaseBlock {
 public:
  FunctionCall(int resultType_, int resultCount_, const std::string& name_)
      : BaseBlock(FUNCTION_CALL), resultType(resultType_), resultCount(resultCount_), name(name_) {}
  // Jumps between blocks of the list are copied to jumps between their
  // copies; jumps to blocks outside the list keep their target.
  BaseBlock* Clone() const override;
  void Append(BaseBlock* block) { list.emplace_back(block); }
  int resultType;
  int resultCount;
  std::string name;
  BlockList list;  // emitted in order
};

class CopyTopStack : public BaseBlock {
 public:
  explicit CopyTopStack(int instances_) : BaseBlock(COPY_TOP_STACK), instances(instances_) {}
  BaseBlock* Clone() const override;
  int instances;
};

// Child: the operand, or none for the value on top of the stack.
class Convert : public BaseBlock {
 public:
  Convert(int type_, int count_) : BaseBlock(CONVERT), type(type_), count(count_) {}
  BaseBlock* Clone() const override;
  int type;
  int count;
};

class Swizzle : public BaseBlock {
 public:
  Swizzle() : BaseBlock(SWIZZLE) {}
  BaseBlock* Clone() const override;
  int resultType = QSCRIPT_TYPE_NONE;  // until known
  int operandCount = 0;                // element count of the operand
  BlockList indices;
};

class ExternalFunc : public BaseBlock {
 public:
  explicit ExternalFunc(int id_) : BaseBlock(EXTERNAL_FUNC), id(id_) {}
  BaseBlock* Clone() const override;
  int id;
};

class VariableRemove : public BaseBlock {
 public:
  explicit VariableRemove(VariableDef* def_) : BaseBlock(VARIABLE_REMOVE), def(def_) {}
  VariableDef* def;  // not owned
};

class PopTop : public BaseBlock {
 public:
  explicit PopTop(int count_) : BaseBlock(POP_TOP), count(count_) {}
  BaseBlock* Clone() const override;
  int count;
};

// Brings the value at a depth to the top (the return address above a
// function's results).
class StackObjToTop : public BaseBlock {
 public:
  explicit StackObjToTop(int depth_) : BaseBlock(STACK_OBJ_TO_TOP), depth(depth_) {}
  BaseBlock* Clone() const override;
  int depth;
  BlockPtr block;  // emitted first, or none
};

class Goto : public BaseBlock {
 public:
  Goto() : BaseBlock(GOTO) {}
  BaseBlock* Clone() const override { return CloneBase(new Goto); }
};

class VarLock : public BaseBlock {
 public:
  VarLock() : BaseBlock(VAR_LOCK) {}
};

class VarUnLock : public BaseBlock {
 public:
  VarUnLock() : BaseBlock(VAR_UNLOCK) {}
};

class PushMemAddress;

// Pushes the address of its target (an int constant) for a "goto".
class PushMemWriter : public BaseBlock {
 public:
  explicit PushMemWriter(bool isReturn_ = false) : BaseBlock(PUSH_MEM_WRITER), isReturn(isReturn_) {}
  ~PushMemWriter() override;
  BaseBlock* Clone() const override;
  // Targets the address (registers with it); null unhooks.
  void SetTarget(PushMemAddress* address);
  PushMemAddress* GetTarget() const { return target; }
  int pos = -1;  // file position of the address word, -1 until emitted
  bool isReturn;

 private:
  friend class PushMemAddress;
  PushMemAddress* target = nullptr;
};

// A jump target: the position of the next instruction when it is emitted.
class PushMemAddress : public BaseBlock {
 public:
  PushMemAddress() : BaseBlock(PUSH_MEM_ADDRESS) {}
  ~PushMemAddress() override;
  // A new address with no writers.
  BaseBlock* Clone() const override { return CloneBase(new PushMemAddress); }
  const std::vector<PushMemWriter*>& Writers() const { return writers; }
  int address = -1;  // -1 until emitted

 private:
  friend class PushMemWriter;
  std::vector<PushMemWriter*> writers;  // not owned
};

class Interrupt : public BaseBlock {
 public:
  Interrupt() : BaseBlock(INTERRUPT) {}
  BaseBlock* Clone() const override { return CloneBase(new Interrupt); }
};

class Scope : public BaseBlock {
 public:
  Scope(const std::string& name_, int scopeKind_, Scope* parent_)
      : BaseBlock(SCOPE), parent(parent_), scopeKind(scopeKind_), name(name_) {}
  void Append(BaseBlock* block) { children.emplace_back(block); }
  BlockList children;
  Scope* parent;     // not owned; null for the root
  BlockPtr pending;  // a loop's step, until the loop closes
  int scopeKind;
  std::string name;
};

}  // namespace QScriptCompBlocks

// "var def", "operator", ... for the kinds that have a debug name, else
// "Unknown block".
const char* QScriptBlockName(int kind);
// "%", "*", ... "=" by operator id; "undefined" for other ids.
const char* QScriptOperatorName(int op);
// The instruction that evaluates an operator; QSCRIPT_OP_END (which the
// code generator refuses) for other ids.
int QScriptOperatorOpcode(int op);
// The index of a swizzle element ("x" 0 ... "w" 3, "r" 0 ... "a" 3, "m00" 0
// ... "m33" 15) as a new int Constant; null for any other name.
QScriptCompBlocks::Constant* QScriptSwizzleIndex(const char* name);
