/*
 * Builds the block tree of a script: nested scopes whose children stand in the order in which they
 * run, with control flow written as jumps to address blocks. If, While and BeginFunction open a
 * scope and lay down its start, and CloseScope adds the jumps and addresses that are known only at
 * its end, so each opened scope must be closed before its parent continues. New blocks go to the
 * current scope, while the lists of locals and globals, the lock marks and the used ids decide
 * which names are visible and where variables live. Scopes own their blocks; the lists and jump
 * targets only point at them. InsertFunctionSkips, InsertMainCall and RemoveGlobals complete the
 * root.
 */
#include "qscriptblocktree.h"

#include <tessel/qdebug.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qscript.h"
#include "qscripttokenizer.h"
#include "qscripttypeprobe.h"

using namespace QScriptCompBlocks;

namespace {

// Variable ids are 32-bit words: ranges wrap around like the machine's.
int IdAt(int start, int j) {
  // The addition is unsigned because signed overflow is undefined in C++: 2147483647 plus 1
  // becomes -2147483648 here.
  return static_cast<int>(static_cast<uint32_t>(start) + static_cast<uint32_t>(j));
}

// Stands in the place of a condition in front of a Goto. A jump is taken when the condition is
// zero, as If relies on to skip its body, so this constant makes the jump unconditional.
Constant* Zero() {
  return new Constant(QSCRIPT_TYPE_INT, "0");
}

// The writer refers to its target without owning it; the address block has to be placed in the
// tree separately.
PushMemWriter* WriterTo(PushMemAddress* target, bool isReturn = false) {
  auto* w = new PushMemWriter(isReturn);
  w->SetTarget(target);
  return w;
}

}  // namespace

// The root is its own current scope at first, so blocks added before any OpenScope land there.
QScriptBlockTree::QScriptBlockTree(QScriptTypeProbe* probe_)
    : probe(probe_), root(new Scope("root", SCOPE_PLAIN, nullptr)), current(root.get()) {}

// Hangs the new scope into the current one before entering it. The scope takes over the pending
// block, which CloseScope appends at the end of a loop.
void QScriptBlockTree::OpenScope(const char* name, int kind, BaseBlock* pending) {
  auto* scope = new Scope(name, kind, current);
  scope->pending.reset(pending);
  current->Append(scope);
  current = scope;
  depth++;
}

// Completes the current scope according to its kind and returns to its parent. The root cannot be
// closed. The cases rely on the first children that If, While and BeginFunction laid down, so
// nothing may be inserted in front of those.
bool QScriptBlockTree::CloseScope() {
  if (current == root.get()) return false;
  Scope* scope = current;
  switch (scope->scopeKind) {
    case SCOPE_IF:
    case SCOPE_ELSE_IF: {
      // The removals come before the end address: when the condition fails, the jump lands behind
      // them, as the variables of the skipped body were never defined. The address must remain the
      // last child, because Else takes it from there.
      RemoveScopeVariables(scope);
      auto* x = new PushMemAddress;
      scope->Append(x);
      if (scope->children[0]->kind == PUSH_MEM_WRITER)
        static_cast<PushMemWriter*>(scope->children[0].get())->SetTarget(x);
      break;
    }
    case SCOPE_LOOP: {
      RemoveScopeVariables(scope);
      if (scope->pending) {
        BaseBlock* step = scope->pending.release();
        scope->Append(step);
        const int type = probe->ResultType(step);
        // The value of the step is not used by anything. Left on the stack, it would pile up with
        // each pass.
        if (type != QSCRIPT_TYPE_NONE && type != QSCRIPT_TYPE_VOID)
          scope->Append(new PopTop(QScript::ElementCount(step)));
      }
      auto* start = static_cast<PushMemAddress*>(scope->children[0].get());
      // Back to the condition. The exit address follows this jump, so that a failed condition
      // leaves the loop.
      scope->Append(WriterTo(start));
      scope->Append(Zero());
      scope->Append(new Goto);
      auto* y = new PushMemAddress;
      scope->Append(y);
      static_cast<PushMemWriter*>(scope->children[1].get())->SetTarget(y);
      break;
    }
    case SCOPE_FUNCTION: {
      QScriptFunctionInfo* f = currentFunction;
      const bool hasResult = f && f->resultType != QSCRIPT_TYPE_VOID;
      const int resultValues = f ? std::max(f->resultCount, 1) : 1;
      // The default result: one zero value per element (int 0, float 0.0,
      // the empty string), so that the return address lies where the end
      // of the function looks for it.
      // They stand at the function's declaration: a result type that has no
      // zero value is named there.
      if (hasResult)
        for (int i = 0; i < resultValues; i++) {
          auto* zero = new Constant(f->resultType, "");
          zero->line = scope->line;
          zero->file = scope->file;
          scope->Append(zero);
        }
      // Only a run that reaches the end of the body passes these removals. Return has already
      // added its own and jumps to the address behind them.
      RemoveScopeVariables(scope);
      auto* end = new PushMemAddress;
      scope->Append(end);
      // Every return of the function (in its scope and the scopes within)
      // jumps to its end.
      std::vector<Scope*> pendingScopes{scope};
      while (!pendingScopes.empty()) {
        Scope* s = pendingScopes.back();
        pendingScopes.pop_back();
        for (BlockPtr& b : s->children) {
          if (b->kind == SCOPE) pendingScopes.push_back(static_cast<Scope*>(b.get()));
          if (b->kind == PUSH_MEM_WRITER && static_cast<PushMemWriter*>(b.get())->isReturn)
            static_cast<PushMemWriter*>(b.get())->SetTarget(end);
        }
      }
      // Must follow the removals above, which look up names from the current lock mark. Standing
      // behind the end address, the unlock is run by early returns as well.
      UnlockVars();
      // The caller put the return address below the arguments, so it now lies under the result.
      // With a result of 3 values it is fetched from beneath those 3 to the top, where the Goto
      // needs it.
      if (hasResult) scope->Append(new StackObjToTop(resultValues));
      scope->Append(Zero());
      scope->Append(new Goto);
      currentFunction = nullptr;
      break;
    }
    default:
      RemoveScopeVariables(scope);
      break;
  }
  current = scope->parent;
  depth--;
  return true;
}

// Takes over the block and appends it to the current scope. A variable definition first gets its
// slots and becomes visible by name. False is returned when the slots of a shared variable are
// taken, and the block is deleted then, so the caller must not touch it again.
bool QScriptBlockTree::AddBlock(BaseBlock* block) {
  if (block->kind == VARIABLE_DEF) {
    auto* def = static_cast<VariableDef*>(block);
    if (def->storage == SHARED) {
      int slot;
      if (!SharedSlot(def->name, def->count, &slot)) {
        delete block;
        return false;
      }
      def->slot = slot;
      MarkSlots(slot, def->count);
    } else {
      def->slot = AllocateSlots(def->count);
    }
    // The root has no surrounding function or block, so a local declared there is kept as a global
    // and stays visible behind lock marks.
    if (def->storage == LOCAL && current == root.get()) def->storage = GLOBAL;
    (def->storage == LOCAL ? locals : globals).push_back(def);
  }
  current->Append(block);
  return true;
}

// Hands the last block to the caller, who has to delete it or place it again. The lists of
// variables are not changed, so a definition taken out this way can still be found by name.
BaseBlock* QScriptBlockTree::PopLastBlock() {
  if (current->children.empty()) return nullptr;
  BaseBlock* last = current->children.back().release();
  current->children.pop_back();
  return last;
}

namespace {

// Names of one script mostly share their start ("$x1", "$x12"): the length
// and the last character tell most of them apart without a compare.
bool SameName(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  return n == b.size() && (n == 0 || (a[n - 1] == b[n - 1] && std::memcmp(a.data(), b.data(), n - 1) == 0));
}

}  // namespace

// Locals come before globals. Those below the latest lock mark are hidden, so a function body does
// not see the locals around it: with a mark of 2 the search starts at the third local.
VariableDef* QScriptBlockTree::FindVariable(const std::string& name) const {
  const size_t from = lockMarks.empty() ? 0 : static_cast<size_t>(lockMarks.back());
  for (size_t i = from; i < locals.size(); i++)
    if (SameName(locals[i]->name, name)) return locals[i];
  for (VariableDef* def : globals)
    if (SameName(def->name, name)) return def;
  return nullptr;
}

QScriptFunctionInfo* QScriptBlockTree::FindFunction(const std::string& name) const {
  auto it = functions.find(name);
  return it == functions.end() ? nullptr : it->second.get();
}

bool QScriptBlockTree::IsNameFree(const std::string& name) const {
  return QScriptKeywordClass(name.c_str()) == QSCRIPT_KW_NONE && !FindVariable(name) && !FindFunction(name);
}

bool QScriptBlockTree::SlotsFree(int start, int count) const {
  const int n = std::max(count, 1);
  for (int j = 0; j < n; j++)
    if (usedIds.count(IdAt(start, j))) return false;
  return true;
}

void QScriptBlockTree::MarkSlots(int start, int count) {
  const int n = std::max(count, 1);
  for (int j = 0; j < n; j++) usedIds.insert(IdAt(start, j));
}

// Finds a run of consecutive free ids, as the elements of an array lie side by side. With
// nextFreeId at 10, a count of 3 and id 11 taken, the starts 10 and 11 fail and the variable gets
// 12 to 14. RemoveVariable does not give ids back.
int QScriptBlockTree::AllocateSlots(int count) {
  const int n = std::max(count, 1);
  while (!SlotsFree(nextFreeId, n)) nextFreeId = IdAt(nextFreeId, 1);
  const int start = nextFreeId;
  nextFreeId = IdAt(nextFreeId, n);
  MarkSlots(start, n);
  return start;
}

bool QScriptBlockTree::SharedSlot(const std::string& name, int count, int* slot) const {
  // djb2 over the characters as signed bytes: the same name gives the same
  // id in every script and on every machine.
  uint32_t h = 5381;
  // For "$a" the steps are 5381 * 33 + 36 = 177609 and 177609 * 33 + 97 = 5861194. Larger values
  // wrap at 32 bits.
  for (char c : name) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  *slot = static_cast<int>(h);
  // Only checks the range; AddBlock marks it as used. The slot is written even when the result is
  // false.
  return SlotsFree(*slot, count);
}

// Hides the locals declared so far, both from the name lookup here and through a block in the
// script. Each call needs its UnlockVars, which CloseScope makes for functions.
void QScriptBlockTree::LockVars() {
  lockMarks.push_back(static_cast<int>(locals.size()));
  current->Append(new VarLock);
}

void QScriptBlockTree::UnlockVars() {
  if (!lockMarks.empty()) lockMarks.pop_back();
  current->Append(new VarUnLock);
}

// Adds the removal to the current scope, which need not be the one that declared the variable.
// Without erase the name stays known, so code after an early return can still use it. The search
// follows the order of FindVariable.
bool QScriptBlockTree::RemoveVariable(const std::string& name, bool erase) {
  const size_t from = lockMarks.empty() ? 0 : static_cast<size_t>(lockMarks.back());
  std::vector<VariableDef*>* list = nullptr;
  size_t at = 0;
  for (size_t i = from; i < locals.size() && !list; i++) {
    if (locals[i]->name == name) {
      list = &locals;
      at = i;
    }
  }
  for (size_t i = 0; i < globals.size() && !list; i++) {
    if (globals[i]->name == name) {
      list = &globals;
      at = i;
    }
  }
  if (!list) return false;
  current->Append(new VariableRemove((*list)[at]));
  if (erase) list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void QScriptBlockTree::RemoveScopeVariables(Scope* scope) {
  // The names are collected first because RemoveVariable appends to the current scope, which may
  // be the very list being walked.
  std::vector<std::string> names;
  for (const BlockPtr& b : scope->children)
    if (b->kind == VARIABLE_DEF) names.push_back(static_cast<VariableDef*>(b.get())->name);
  // A Return inside a nested scope also passes through the outer ones, whose variables must stay
  // known for the code that follows. Erasing in the current scope also keeps CloseScope from
  // adding the same removals again.
  const bool erase = scope == current;
  for (auto it = names.rbegin(); it != names.rend(); ++it) RemoveVariable(*it, erase);
}

// Lays down the address to jump to, the condition and the jump. The writer must be the first
// child, as CloseScope gives it its target there.
void QScriptBlockTree::If(BaseBlock* condition) {
  OpenScope("if", SCOPE_IF);
  current->Append(new PushMemWriter);
  current->Append(condition);
  current->Append(new Goto);
}

// Adds a branch to the if or else-if that was closed last; a null condition makes it a plain else.
// The previous branch ends in a jump to the common end of the chain, while its own end address
// leads a failed condition into the new branch. False means there is no such branch directly
// before, and the condition is freed.
bool QScriptBlockTree::Else(BaseBlock* condition) {
  std::unique_ptr<BaseBlock> cond(condition);
  BlockList& siblings = current->children;
  if (siblings.empty()) return false;
  // After an else-if the chain's end address follows it: the new branch
  // jumps there too.
  BlockPtr chainEnd;
  if (siblings.back()->kind == PUSH_MEM_ADDRESS) {
    chainEnd = std::move(siblings.back());
    siblings.pop_back();
  }
  BaseBlock* last = siblings.empty() ? nullptr : siblings.back().get();
  if (!last || last->kind != SCOPE ||
      (static_cast<Scope*>(last)->scopeKind != SCOPE_IF &&
       static_cast<Scope*>(last)->scopeKind != SCOPE_ELSE_IF)) {
    // Restores the siblings as they were. This is also the way out for a second else, since the
    // scope before the chain's end is then a plain else.
    if (chainEnd) siblings.push_back(std::move(chainEnd));
    return false;
  }
  auto* branch = static_cast<Scope*>(last);
  BlockPtr branchEnd = std::move(branch->children.back());
  branch->children.pop_back();
  if (!chainEnd) chainEnd.reset(new PushMemAddress);
  branch->Append(WriterTo(static_cast<PushMemAddress*>(chainEnd.get())));
  branch->Append(Zero());
  branch->Append(new Goto);
  // The old end address returns behind the new jump. In front of it, a failed condition would land
  // on the jump and skip the new branch.
  branch->children.push_back(std::move(branchEnd));
  Scope* holder = current;
  if (cond) {
    OpenScope("elseif", SCOPE_ELSE_IF);
    current->Append(new PushMemWriter);
    current->Append(cond.release());
    current->Append(new Goto);
  } else {
    OpenScope("else", SCOPE_ELSE);
  }
  // Goes behind the new scope while that is still open, so closing the branch needs no step for
  // the chain.
  holder->children.push_back(std::move(chainEnd));
  return true;
}

// The start address must be child 0 and the exit writer child 1, where CloseScope looks for them.
// The step waits in the scope, as it has to run after a body that is not there yet.
void QScriptBlockTree::While(BaseBlock* condition, BaseBlock* step) {
  OpenScope("while", SCOPE_LOOP, step);
  current->Append(new PushMemAddress);
  current->Append(new PushMemWriter);
  current->Append(condition);
  current->Append(new Goto);
}

VariableCall* QScriptBlockTree::CallOf(VariableDef* def) const {
  auto* call = new VariableCall(def);
  for (int i = 0; i < def->count; i++)
    call->indices.emplace_back(new Constant(QSCRIPT_TYPE_INT, std::to_string(i)));
  return call;
}

// Opens the function's scope and turns the pushed arguments into its parameters. False means that
// another function is still open or the name is taken. The address comes first and the lock
// second, so that each call runs the lock.
bool QScriptBlockTree::BeginFunction(const std::string& name, std::unique_ptr<QScriptFunctionInfo> function) {
  if (currentFunction || functions.count(name)) return false;
  OpenScope(name.c_str(), SCOPE_FUNCTION);
  function->entry = new PushMemAddress;
  current->Append(function->entry);
  LockVars();
  // The caller pushed the arguments in order: the last one is on top.
  for (auto it = function->ownedParams.rbegin(); it != function->ownedParams.rend(); ++it) {
    VariableDef* def = it->release();
    AddBlock(def);
    // The assignment has no right side: its value is the argument already on the stack, which
    // PopTop then takes off. For a plain parameter followed by one of 3 values, first 3 and then 1
    // are popped, leaving the return address on top.
    auto* take = new Operator(OP_ASSIGN);
    take->left.reset(CallOf(def));
    take->count = def->count;
    current->Append(take);
    current->Append(new PopTop(std::max(def->count, 1)));
  }
  function->ownedParams.clear();
  currentFunction = function.get();
  // Registered before the body is read, so the function can call itself.
  functions[name] = std::move(function);
  return true;
}

// Puts the result on the stack and leaves the function from any depth of scopes. Outside a
// function it returns false and frees the value.
bool QScriptBlockTree::Return(BaseBlock* value, bool convert) {
  std::unique_ptr<BaseBlock> v(value);
  if (!currentFunction) return false;
  if (v) {
    current->Append(v.release());
    if (convert) current->Append(new Convert(currentFunction->resultType, currentFunction->resultCount));
  }
  // The value stands in front of these removals because it may read the variables. The walk stops
  // before the root, whose variables outlive the call.
  for (Scope* s = current; s && s != root.get(); s = s->parent) RemoveScopeVariables(s);
  // The end of the function has no address yet, so the writer is only marked as a return;
  // CloseScope finds it by that mark and sets the target.
  current->Append(new PushMemWriter(true));
  current->Append(Zero());
  current->Append(new Goto);
  return true;
}

// Lays out a call as return address, arguments, entry address and jump. For two arguments 1 and 2
// the stack holds the return address, 1 and 2 once the jump is taken, which is the order
// BeginFunction and the function's end expect. The arguments are moved out of the vector.
bool QScriptBlockTree::AddFunctionCall(const std::string& name, std::vector<BlockPtr>& arguments) {
  QScriptFunctionInfo* f = FindFunction(name);
  if (!f) return false;
  auto* call = new FunctionCall(f->resultType, f->resultCount, name);
  auto* back = new PushMemAddress;
  call->Append(WriterTo(back));
  for (BlockPtr& a : arguments) call->list.push_back(std::move(a));
  arguments.clear();
  call->Append(WriterTo(f->entry));
  call->Append(Zero());
  call->Append(new Goto);
  call->Append(back);
  current->Append(call);
  return true;
}

// Function bodies lie among the other blocks of the root, so running from top to bottom would
// enter them without a call. Each one gets a jump in front that leads to an address right behind
// it.
bool QScriptBlockTree::InsertFunctionSkips() {
  BlockList out;
  for (BlockPtr& b : root->children) {
    if (b->kind == SCOPE && static_cast<Scope*>(b.get())->scopeKind == SCOPE_FUNCTION) {
      auto* after = new PushMemAddress;
      out.emplace_back(WriterTo(after));
      out.emplace_back(Zero());
      out.emplace_back(new Goto);
      out.push_back(std::move(b));
      out.emplace_back(after);
    } else {
      out.push_back(std::move(b));
    }
  }
  root->children = std::move(out);
  return true;
}

// Asks for the first jump to Main that the script itself contains, or null. It has to be called
// before InsertMainCall, whose own jump would be found as well.
const BaseBlock* QScriptBlockTree::MainCallInScript() {
  QScriptFunctionInfo* main = FindFunction("Main");
  if (!main || main->entry->Writers().empty()) return nullptr;
  return main->entry->Writers().front();
}

// A script without Main is fine and stays unchanged. False means that the script already calls
// Main itself, in which case nothing is inserted.
bool QScriptBlockTree::InsertMainCall() {
  QScriptFunctionInfo* main = FindFunction("Main");
  if (!main) return true;
  if (!main->entry->Writers().empty()) return false;
  auto* back = new PushMemAddress;
  BlockList start;
  start.emplace_back(WriterTo(back));
  start.emplace_back(WriterTo(main->entry));
  start.emplace_back(Zero());
  start.emplace_back(new Goto);
  root->children.insert(root->children.begin(), std::make_move_iterator(start.begin()),
                        std::make_move_iterator(start.end()));
  root->Append(back);
  return true;
}

// Removes the globals in reverse order of declaration. The names are copied first, because
// RemoveVariable erases from the list being read.
bool QScriptBlockTree::RemoveGlobals() {
  std::vector<std::string> names;
  for (VariableDef* def : globals) names.push_back(def->name);
  for (auto it = names.rbegin(); it != names.rend(); ++it) RemoveVariable(*it, true);
  return true;
}

void QScriptBlockTree::PrintTree() const {
  qdbg("---- TREEPRINT START ----\n");
  PrintBlock(root.get(), "", "");
  qdbg("---- TREEPRINT END ----\n");
}

// Prints a block and those within it, indenting deeper at each level. Null is allowed and prints
// nothing, which the parameter assignments of BeginFunction need, as they have no right side.
void QScriptBlockTree::PrintBlock(const BaseBlock* block, const std::string& indent,
                                  const char* label) const {
  const char* in = indent.c_str();
  if (!block) return;
  if (block->kind == SCOPE) {
    qdbg("%s---- SCOPESTART ----\n", in);
    for (const BlockPtr& b : static_cast<const Scope*>(block)->children)
      PrintBlock(b.get(), indent + "  ", "");
    qdbg("%s---- SCOPEEND ----\n", in);
    return;
  }
  qdbg("%s---- %s\n", in, label);
  switch (block->kind) {
    case VARIABLE_DEF: {
      auto* d = static_cast<const VariableDef*>(block);
      qdbg("%svariable definition\n", in);
      qdbg("%stype: %d\n", in, d->type);
      qdbg("%sarr: %d\n", in, d->count);
      qdbg("%sname: %s\n", in, d->name.c_str());
      break;
    }
    case OPERATOR: {
      auto* o = static_cast<const Operator*>(block);
      qdbg("%soperator\n", in);
      qdbg("%stype: %s\n", in, QScriptOperatorName(o->op));
      qdbg("%soperator---- L\n", in);
      PrintBlock(o->left.get(), indent + " ", "");
      qdbg("%soperator---- R\n", in);
      PrintBlock(o->right.get(), indent + " ", "");
      break;
    }
    case CONSTANT: {
      auto* c = static_cast<const Constant*>(block);
      qdbg("%sconstant\n", in);
      qdbg("%stype: %d\n", in, c->type);
      qdbg("%sval : %s\n", in, c->text.c_str());
      break;
    }
    case ARRAY_DECL: {
      qdbg("%sarray decl\n", in);
      int i = 0;
      for (const BlockPtr& b : static_cast<const ArrayDecl*>(block)->items)
        PrintBlock(b.get(), indent + " ", ("arraydecl " + std::to_string(i++)).c_str());
      break;
    }
    case VARIABLE_CALL: {
      auto* v = static_cast<const VariableCall*>(block);
      qdbg("%svariable call\n", in);
      qdbg("%stype: %d\n", in, v->def->type);
      qdbg("%sname: %s\n", in, v->def->name.c_str());
      int i = 0;
      for (const BlockPtr& b : v->indices)
        PrintBlock(b.get(), indent + " ", ("vcall swizzle " + std::to_string(i++)).c_str());
      break;
    }
    case FUNCTION_CALL:
      qdbg("%sfunc call\n", in);
      for (const BlockPtr& b : static_cast<const FunctionCall*>(block)->list)
        PrintBlock(b.get(), indent + " ", "");
      break;
    case COPY_TOP_STACK:
      qdbg("%scopy top, %d instances\n", in, static_cast<const CopyTopStack*>(block)->instances);
      PrintBlock(block->child.get(), indent + " ", "");
      break;
    case CONVERT:
      qdbg("%sconvert top to %d\n", in, static_cast<const Convert*>(block)->type);
      PrintBlock(block->child.get(), indent + " ", "");
      break;
    case SWIZZLE: {
      qdbg("%s%s\n", in, QScriptBlockName(block->kind));
      PrintBlock(block->child.get(), indent + " ", "");
      int i = 0;
      for (const BlockPtr& b : static_cast<const Swizzle*>(block)->indices)
        PrintBlock(b.get(), indent + " ", ("vcall swizzle " + std::to_string(i++)).c_str());
      break;
    }
    case POP_TOP:
      qdbg("%spop top %d\n", in, static_cast<const PopTop*>(block)->count);
      PrintBlock(block->child.get(), indent + " ", "");
      break;
    case STACK_OBJ_TO_TOP:
      qdbg("%sto top %d\n", in, static_cast<const StackObjToTop*>(block)->depth);
      PrintBlock(static_cast<const StackObjToTop*>(block)->block.get(), indent + " ", "");
      break;
    case EXTERNAL_FUNC:
      qdbg("%sext func %d\n", in, static_cast<const ExternalFunc*>(block)->id);
      break;
    case VARIABLE_REMOVE: {
      auto* r = static_cast<const VariableRemove*>(block);
      qdbg("%svariable remove\n", in);
      qdbg("%stype: %d\n", in, r->def->type);
      qdbg("%sname: %s\n", in, r->def->name.c_str());
      break;
    }
    case GOTO:
      qdbg("%sgo to start\n", in);
      break;
    case VAR_LOCK:
      qdbg("%svar lock\n", in);
      break;
    case VAR_UNLOCK:
      qdbg("%svar unlock\n", in);
      break;
    case PUSH_MEM_WRITER:
      qdbg("%spushmemwrite\n", in);
      break;
    case PUSH_MEM_ADDRESS:
      qdbg("%spushmemaddres\n", in);
      break;
    case INTERRUPT:
      qdbg("%sinterrupt\n", in);
      break;
    default:
      qdbg("%s%s\n", in, QScriptBlockName(block->kind));
      break;
  }
}
