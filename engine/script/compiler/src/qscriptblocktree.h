// The block tree of one compile: the parser appends statements to the
// current scope, and the tree turns scopes, variables, conditionals, loops,
// functions, returns and calls into blocks with their jumps. A jump is a
// PushMemWriter (pushes the target address) followed by a condition and a
// Goto; W(X), 0, G jumps to X always, W(X), condition, G when the condition
// is false.
//
// Shapes that result:
//   if:            [W(X), cond, G, body, X]
//   if with else:  [W(X), cond, G, body, W(A), 0, G, X] [else body] A
//   while:         [S, W(Y), cond, G, body, step, pop, W(S), 0, G, Y]
//   function:      entry, lock, parameters taken last first, body,
//                  [default result], E, unlock, [return address to top], 0, G
//   call:          W(R), arguments, W(entry), 0, G, R
//
// Variable ids are handed out in declaration order and never reused; a
// shared variable's id is a hash of its name, the same in every script.
//
// Thread: the one that compiles.
#pragma once

#include <engine/script/qscriptcompblocks.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QScriptTypeProbe;

// A function of the script.
struct QScriptFunctionInfo {
  // Parameters in declaration order: owned here until the function body
  // opens, then by the function's scope (the pointers stay valid).
  std::vector<std::unique_ptr<QScriptCompBlocks::VariableDef>> ownedParams;
  std::vector<QScriptCompBlocks::VariableDef*> params;
  QScriptCompBlocks::PushMemAddress* entry = nullptr;  // set when the body opens
  int resultType = QSCRIPT_TYPE_NONE;
  int resultCount = 0;  // 0 for a single value
};

class QScriptBlockTree {
 public:
  explicit QScriptBlockTree(QScriptTypeProbe* probe_);
  QScriptBlockTree(const QScriptBlockTree&) = delete;
  QScriptBlockTree& operator=(const QScriptBlockTree&) = delete;

  QScriptCompBlocks::Scope* Root() { return root.get(); }
  QScriptCompBlocks::Scope* Current() { return current; }
  // Scopes open around the current one (0 at the root).
  int Depth() const { return depth; }

  void OpenScope(const char* name, int kind, QScriptCompBlocks::BaseBlock* pending = nullptr);
  // False at the root.
  bool CloseScope();
  // Places a variable definition (slot, storage class, list) and appends
  // the block to the current scope. False, and the block deleted, when a
  // shared definition's slots are taken.
  bool AddBlock(QScriptCompBlocks::BaseBlock* block);
  // Takes the last block of the current scope back (null when empty).
  QScriptCompBlocks::BaseBlock* PopLastBlock();

  QScriptCompBlocks::VariableDef* FindVariable(const std::string& name) const;
  QScriptFunctionInfo* FindFunction(const std::string& name) const;
  bool IsNameFree(const std::string& name) const;

  int AllocateSlots(int count);
  bool SharedSlot(const std::string& name, int count, int* slot) const;

  void LockVars();
  void UnlockVars();
  bool RemoveVariable(const std::string& name, bool erase);
  void RemoveScopeVariables(QScriptCompBlocks::Scope* scope);

  void If(QScriptCompBlocks::BaseBlock* condition);
  // Condition null: "else". False (nothing changed, the condition deleted)
  // without an if or else-if just before.
  bool Else(QScriptCompBlocks::BaseBlock* condition);
  void While(QScriptCompBlocks::BaseBlock* condition, QScriptCompBlocks::BaseBlock* step);

  // Takes the function (also on failure). False while another function is
  // open or when the name is taken.
  bool BeginFunction(const std::string& name, std::unique_ptr<QScriptFunctionInfo> function);
  QScriptFunctionInfo* CurrentFunction() const { return currentFunction; }
  // Takes the value. False outside a function.
  bool Return(QScriptCompBlocks::BaseBlock* value, bool convert);
  // Takes the arguments. False when the name is no function.
  bool AddFunctionCall(const std::string& name, std::vector<QScriptCompBlocks::BlockPtr>& arguments);

  bool InsertFunctionSkips();
  // A call of "Main" written in the script (its line names the statement), null when none.
  const QScriptCompBlocks::BaseBlock* MainCallInScript();
  // False when the script calls "Main" itself.
  bool InsertMainCall();
  bool RemoveGlobals();
  const std::vector<QScriptCompBlocks::VariableDef*>& Globals() const { return globals; }

  // Debug listing through qdbg.
  void PrintTree() const;

 private:
  bool SlotsFree(int start, int count) const;
  void MarkSlots(int start, int count);
  QScriptCompBlocks::VariableCall* CallOf(QScriptCompBlocks::VariableDef* def) const;
  void PrintBlock(const QScriptCompBlocks::BaseBlock* block, const std::string& indent,
                  const char* label) const;

  QScriptTypeProbe* probe;
  std::unique_ptr<QScriptCompBlocks::Scope> root;
  QScriptCompBlocks::Scope* current;
  int depth = 0;
  std::vector<QScriptCompBlocks::VariableDef*> locals;
  std::vector<QScriptCompBlocks::VariableDef*> globals;
  std::vector<int> lockMarks;
  std::map<std::string, std::unique_ptr<QScriptFunctionInfo>> functions;
  QScriptFunctionInfo* currentFunction = nullptr;
  int nextFreeId = 0;
  // Every variable id taken by a definition of the tree.
  std::set<int> usedIds;
};
