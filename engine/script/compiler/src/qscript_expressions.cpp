// QScript: expressions. An expression is first read as a flat list of
// operands and operators, each with its bracket level; signs, increments
// and compound assignments are rewritten in the list; then the list becomes
// a tree, level by level from the innermost brackets out and, within a
// level, operator by operator in the order of their ids, each operator
// taking its neighbours (scanned from the right, so equal operators group
// to the right).
#include <engine/script/qscriptexfuncinterpreter.h>

#include <algorithm>
#include <climits>

#include "qscript.h"

using namespace QScriptCompBlocks;

namespace {

bool IsOperator(const BlockPtr& b) {
  return b && b->kind == OPERATOR;
}

// An operator item that has not taken its operands yet.
bool IsBare(const BlockPtr& b, int op = -1) {
  if (!IsOperator(b)) return false;
  auto* o = static_cast<Operator*>(b.get());
  return !o->left && !o->right && (op < 0 || o->op == op);
}

// A token that begins an operand ("and" and "or" are operators).
bool StartsOperand(const QScriptToken& t) {
  switch (t.code) {
    case QSCRIPT_TOK_STRING:
    case QSCRIPT_TOK_INTEGER:
    case QSCRIPT_TOK_DECIMAL:
    case QSCRIPT_TOK_LPAREN:
    case QSCRIPT_TOK_NOT:
      return true;
    case QSCRIPT_TOK_NAME: {
      const int cls = QScriptKeywordClass(t.text.c_str());
      return cls != QSCRIPT_KW_AND && cls != QSCRIPT_KW_OR;
    }
    default:
      return false;
  }
}

int OperatorOf(const BlockPtr& b) {
  return static_cast<Operator*>(b.get())->op;
}

// Keeps the count of ParseExpression calls open.
class Nesting {
 public:
  explicit Nesting(int* n_) : n(n_) { ++*n; }
  ~Nesting() { --*n; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int* n;
};

// What one walk of an expression's tree finds: its depth, and whether its
// operators (and postfix blocks) outside calls, indices and array literals
// all have their operands and assign only to variables.
struct TreeWalk {
  int depth = 0;
  bool complete = true;
  bool lvalues = true;
};

// Walks a block's tree without recursion. The operators inside calls,
// indices and array literals count for the depth only: their own
// expressions were checked when they were read.
TreeWalk WalkTree(const BaseBlock* root) {
  struct Item {
    const BaseBlock* block;
    int depth;
    bool checked;  // reached through operators and postfix blocks alone
  };
  // Kept from walk to walk: every statement's expression is walked.
  thread_local std::vector<Item> todo;
  todo.clear();
  todo.push_back({root, 1, true});
  TreeWalk w;
  while (!todo.empty()) {
    const Item it = todo.back();
    todo.pop_back();
    const BaseBlock* b = it.block;
    const int d = it.depth + 1;
    w.depth = std::max(w.depth, it.depth);
    const bool postfix = b->kind == SWIZZLE || b->kind == CONVERT;
    auto push = [&](const BaseBlock* c, bool checked) {
      if (c) todo.push_back({c, d, checked});
    };
    push(b->child.get(), it.checked && postfix);
    if (it.checked && postfix && !b->child) w.complete = false;
    switch (b->kind) {
      case OPERATOR: {
        const auto* o = static_cast<const Operator*>(b);
        if (it.checked) {
          if (!o->left || !o->right) w.complete = false;
          if (o->op == OP_ASSIGN && o->left && o->left->kind != VARIABLE_CALL) w.lvalues = false;
        }
        push(o->left.get(), it.checked);
        push(o->right.get(), it.checked);
        break;
      }
      case ARRAY_DECL:
        for (const BlockPtr& c : static_cast<const ArrayDecl*>(b)->items) push(c.get(), false);
        break;
      case VARIABLE_CALL:
        for (const BlockPtr& c : static_cast<const VariableCall*>(b)->indices) push(c.get(), false);
        break;
      case FUNCTION_CALL:
        for (const BlockPtr& c : static_cast<const FunctionCall*>(b)->list) push(c.get(), false);
        break;
      case SWIZZLE:
        for (const BlockPtr& c : static_cast<const Swizzle*>(b)->indices) push(c.get(), false);
        break;
      case STACK_OBJ_TO_TOP:
        push(static_cast<const StackObjToTop*>(b)->block.get(), false);
        break;
      default:
        break;
    }
  }
  return w;
}

}  // namespace

BaseBlock* QScript::ParseExpression(BaseBlock* initial, bool argument) {
  BlockList items;
  // Room for a statement's expression without growing on the way.
  items.reserve(32);
  if (initial) items.emplace_back(initial);
  if (!Work()) return nullptr;
  if (nesting >= MAX_EXPRESSION_NESTING) {
    Refuse("Expression nested too deeply.");
    return nullptr;
  }
  Nesting open(&nesting);
  const int start = index;
  const int line = Token().line;
  const int messagesBefore = messages.Count();
  int level = 0;
  bool failed = false;
  for (;;) {
    const int code = Token().code;
    if (Token().line != line || code == QSCRIPT_TOK_END) break;
    if (static_cast<int>(items.size()) >= MAX_EXPRESSION_ITEMS) Refuse("Expression too long.");
    if (!Work()) {
      failed = true;
      break;
    }
    const int itemMessages = messages.Count();
    bool stop = false;
    int op = -1;
    if (argument && !items.empty() && !IsBare(items.back()) && StartsOperand(Token())) break;
    switch (code) {
      case QSCRIPT_TOK_LPAREN:
        level++;
        break;
      case QSCRIPT_TOK_RPAREN:
        if (level == 0)
          stop = true;
        else
          level--;
        break;
      case QSCRIPT_TOK_LBRACKET:
      case QSCRIPT_TOK_DOT: {
        BlockList list;
        if (!ParseSwizzle(&list) || list.empty()) {
          if (!Refused()) messages.Add(QSCRIPT_MSG_ERROR, "Expected swizzle.");
          failed = true;
          break;
        }
        auto* s = new Swizzle;
        s->indices = std::move(list);
        s->bracketLevel = level;
        items.emplace_back(s);
        break;
      }
      case QSCRIPT_TOK_NOT: {
        // !x is 0 == x.
        auto* zero = new Constant(QSCRIPT_TYPE_INT, "0");
        zero->bracketLevel = level;
        items.emplace_back(zero);
        op = OP_EQUAL;
        break;
      }
      case QSCRIPT_TOK_ASSIGN:
        op = OP_ASSIGN;
        break;
      case QSCRIPT_TOK_PLUS:
        op = OP_ADD;
        break;
      case QSCRIPT_TOK_MINUS:
        op = OP_SUB;
        break;
      case QSCRIPT_TOK_STAR:
        op = OP_MUL;
        break;
      case QSCRIPT_TOK_SLASH:
        op = OP_DIV;
        break;
      case QSCRIPT_TOK_PERCENT:
        op = OP_MOD;
        break;
      case QSCRIPT_TOK_EQUAL:
        op = OP_EQUAL;
        break;
      case QSCRIPT_TOK_NOT_EQUAL:
        op = OP_NOT_EQUAL;
        break;
      case QSCRIPT_TOK_LESS:
        op = OP_LESS;
        break;
      case QSCRIPT_TOK_GREATER:
        op = OP_GREATER;
        break;
      case QSCRIPT_TOK_LESS_EQUAL:
        op = OP_LESS_EQUAL;
        break;
      case QSCRIPT_TOK_GREATER_EQUAL:
        op = OP_GREATER_EQUAL;
        break;
      case QSCRIPT_TOK_OROR:
        op = OP_OR;
        break;
      case QSCRIPT_TOK_ANDAND:
        op = OP_AND;
        break;
      case QSCRIPT_TOK_STRING:
      case QSCRIPT_TOK_NAME:
      case QSCRIPT_TOK_INTEGER:
      case QSCRIPT_TOK_DECIMAL: {
        const int at = index;
        BaseBlock* operand = ParseOperand();
        if (!operand && !Refused() && code == QSCRIPT_TOK_NAME) {
          const std::string text = history[static_cast<size_t>(at)].text;
          // Read as a call instead: the call's own failure, when it has
          // one, tells more than "not a valid constant value".
          const int asConstant = messages.Count();
          if (QScriptFunctionInfo* f = tree.FindFunction(text)) {
            messages.TruncateTo(itemMessages);
            if (!ParseFunctionCall(f, text)) {
              failed = true;
              break;
            }
            operand = tree.PopLastBlock();
          } else {
            operand = ParseExternalCall();
            if (!operand && messages.Count() > asConstant) messages.Erase(itemMessages, asConstant);
          }
          // Both leave the token after the call; the loop moves on.
          if (operand) SetToken(-1);
        }
        if (Refused()) {
          delete operand;
          failed = true;
          break;
        }
        if (!operand) {
          stop = true;  // the expression ends before this token
          break;
        }
        operand->bracketLevel = level;
        items.emplace_back(operand);
        break;
      }
      default:
        stop = true;
        break;
    }
    if (failed || stop) break;
    if (op >= 0) {
      auto* o = new Operator(op);
      o->bracketLevel = level;
      items.emplace_back(o);
    }
    // The item stands: what its abandoned alternatives reported goes.
    messages.TruncateTo(itemMessages);
    NextToken();
  }

  BaseBlock* root = nullptr;
  if (!failed && !Refused()) {
    if (items.empty()) {
      if (messages.Count() == messagesBefore) messages.Add(QSCRIPT_MSG_ERROR, "Missing operation.");
    } else if (level != 0) {
      if (messages.Count() == messagesBefore)
        messages.Add(QSCRIPT_MSG_ERROR, level < 0 ? "Missing one or more '('" : "Missing one or more ')'");
    } else if (Rewrite(items)) {
      root = BuildTree(items);
      if (root && !CheckTree(root)) {
        delete root;
        root = nullptr;
      }
    }
  }
  if (!root) {
    items.clear();
    SetToken(start);
    if (messages.Count() == messagesBefore && !Refused())
      messages.Add(QSCRIPT_MSG_ERROR, "Invalid operation.");
    return nullptr;
  }
  messages.TruncateTo(messagesBefore);
  return root;
}

bool QScript::Rewrite(BlockList& items) {
  // Prefix minus: -x is (0 - x).
  for (size_t i = 0; i < items.size(); i++) {
    if (!IsBare(items[i], OP_SUB)) continue;
    const bool afterOperator = i == 0 || IsOperator(items[i - 1]);
    // "$a *= -2": the operator and the = before the sign are one word.
    const bool afterCompound = i >= 3 && IsBare(items[i - 1], OP_ASSIGN) && IsBare(items[i - 2]) &&
                               OperatorOf(items[i - 2]) <= OP_SUB && items[i - 3] &&
                               items[i - 3]->kind == VARIABLE_CALL;
    const bool twoOperators = i >= 2 && IsOperator(items[i - 2]) && !afterCompound;
    const bool operand = i + 1 < items.size() && !IsOperator(items[i + 1]);
    // "--$i" at the start is a decrement (as a double sign it has no left
    // operand and could only fail).
    const bool decrement =
        operand && i == 1 && IsBare(items[0], OP_SUB) && items[i + 1]->kind == VARIABLE_CALL;
    if (!afterOperator || twoOperators || !operand || decrement) continue;
    const int level = items[i]->bracketLevel + 1;
    items[i]->bracketLevel = level;
    items[i + 1]->bracketLevel++;
    const bool isFloat = probe.ResultType(items[i + 1].get()) == QSCRIPT_TYPE_FLOAT;
    auto* zero = new Constant(isFloat ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, "0");
    zero->bracketLevel = level;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), BlockPtr(zero));
    i++;
  }

  // ++ and -- next to a variable: $i = $i + 1.
  auto knownVariable = [this](const BlockPtr& b) {
    return b && b->kind == VARIABLE_CALL && probe.ResultType(b.get()) != QSCRIPT_TYPE_NONE;
  };
  auto increment = [this](BlockPtr variable, int op) -> BaseBlock* {
    BaseBlock* copy = variable->Clone();
    if (!copy) return nullptr;
    const bool isFloat = probe.ResultType(variable.get()) == QSCRIPT_TYPE_FLOAT;
    auto* step = new Operator(op);
    step->left.reset(copy);
    step->right.reset(new Constant(isFloat ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, "1"));
    auto* assign = new Operator(OP_ASSIGN);
    assign->left = std::move(variable);
    assign->right.reset(step);
    return assign;
  };
  for (size_t i = 0; i + 1 < items.size(); i++) {
    if (!IsBare(items[i]) || !IsBare(items[i + 1])) continue;
    const int op = OperatorOf(items[i]);
    if ((op != OP_ADD && op != OP_SUB) || OperatorOf(items[i + 1]) != op) continue;
    const size_t n = items.size();
    size_t first;
    BlockPtr* variable;
    if (i + 2 < n && knownVariable(items[i + 2])) {
      first = i;
      variable = &items[i + 2];
    } else if (i >= 1 && knownVariable(items[i - 1]) &&
               (i + 1 >= n - 2 || (i + 3 < n && IsOperator(items[i + 3])))) {
      // After the variable only near the end: "$a + ++$b" increments $b.
      first = i - 1;
      variable = &items[i - 1];
    } else {
      continue;
    }
    BaseBlock* assign = increment(std::move(*variable), op);
    if (!assign) return false;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                items.begin() + static_cast<std::ptrdiff_t>(first + 3));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(first), BlockPtr(assign));
    i = first;
  }

  // $a op= rest: $a = $a op rest, the rest unbracketed.
  for (size_t i = 0; i + 2 < items.size(); i++) {
    if (!items[i] || items[i]->kind != VARIABLE_CALL) continue;
    const int level = items[i]->bracketLevel;
    if (!IsBare(items[i + 1]) || OperatorOf(items[i + 1]) > OP_SUB || items[i + 1]->bracketLevel != level)
      continue;
    if (!IsBare(items[i + 2], OP_ASSIGN) || items[i + 2]->bracketLevel != level) continue;
    BaseBlock* copy = items[i]->Clone();
    if (!copy) return false;
    for (size_t j = i + 3; j < items.size(); j++) items[j]->bracketLevel++;
    const int inner = level + 1;
    BlockPtr op = std::move(items[i + 1]);
    items[i + 1] = std::move(items[i + 2]);
    items[i + 2].reset(copy);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(i + 3), std::move(op));
    for (size_t j = i; j < i + 4; j++) items[j]->bracketLevel = inner;
    i += 3;
  }
  return true;
}

BaseBlock* QScript::BuildTree(BlockList& items) {
  // Each item's level and what it is, beside the list: the passes below
  // look at every item and touch only those they join. The items stay in
  // their places; one taken by its neighbour is unlinked (left empty).
  enum : int { kOther = -1, kPostfix = -2 };
  struct Node {
    int level;
    int code;  // the operator id, kPostfix or kOther
    int prev;
    int next;
  };
  thread_local std::vector<Node> nodes;
  // The levels present, and per level the operator ids present (the passes
  // of the others would find nothing). Kept from expression to expression.
  thread_local std::vector<std::pair<int, unsigned>> levels;
  const int n = static_cast<int>(items.size());
  nodes.resize(static_cast<size_t>(n));
  levels.clear();
  for (int i = 0; i < n; i++) {
    const BaseBlock* b = items[static_cast<size_t>(i)].get();
    Node& node = nodes[static_cast<size_t>(i)];
    node.level = b->bracketLevel;
    node.code = kOther;
    node.prev = i - 1;
    node.next = i + 1 < n ? i + 1 : -1;
    auto lv =
        std::find_if(levels.begin(), levels.end(), [&](const auto& l) { return l.first == node.level; });
    if (lv == levels.end()) lv = levels.insert(levels.end(), {node.level, 0u});
    if (b->kind == OPERATOR) {
      node.code = static_cast<const Operator*>(b)->op;
      lv->second |= 1u << node.code;
    }
    if (b->kind == SWIZZLE || b->kind == CONVERT) {
      node.code = kPostfix;
      lv->second |= 1u;
    }
  }
  int tail = n - 1;
  int remaining = n;
  Node* const nd = nodes.data();
  auto unlink = [&](int i) {
    Node& node = nd[i];
    if (node.prev >= 0) nd[node.prev].next = node.next;
    if (node.next >= 0)
      nd[node.next].prev = node.prev;
    else
      tail = node.prev;
    // No pass stops at it again.
    node.level = INT_MIN;
    remaining--;
  };
  std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // The items of the level in hand, from the right.
  thread_local std::vector<int> atLevel;
  for (const auto& [levelRef, ops] : levels) {
    const int level = levelRef;
    atLevel.clear();
    for (int i = tail; i >= 0; i--)
      if (nd[i].level == level) atLevel.push_back(i);
    for (int id = 0; id < OP_COUNT; id++) {
      if (!(ops & (1u << id))) continue;
      // From the right: equal operators group to the right. The items stay
      // in their places, the unlinked ones passed over: an item only ever
      // takes its neighbours, and those to its left that are gone lay
      // between it and its new left neighbour.
      for (const int i : atLevel) {
        const Node& node = nd[i];
        if (node.level != level || (node.code != kPostfix && node.code != id)) continue;
        BaseBlock* b = items[static_cast<size_t>(i)].get();
        const int left = node.prev, right = node.next;
        if (node.code == kPostfix) {
          if (!b->child && left >= 0 && nd[left].level >= level) {
            b->child = std::move(items[static_cast<size_t>(left)]);
            unlink(left);
          }
          continue;
        }
        auto* o = static_cast<Operator*>(b);
        if (!o->right && right >= 0 && nd[right].level >= level) {
          o->right = std::move(items[static_cast<size_t>(right)]);
          unlink(right);
        }
        if (!o->left && left >= 0 && nd[left].level >= level) {
          o->left = std::move(items[static_cast<size_t>(left)]);
          unlink(left);
        }
      }
    }
  }
  // What is left stays in the list (the caller deletes it).
  if (remaining != 1) return nullptr;
  BaseBlock* root = items[static_cast<size_t>(tail)].release();
  items.clear();
  return root;
}

bool QScript::CheckTree(BaseBlock* root) {
  const TreeWalk walk = WalkTree(root);
  if (walk.depth > MAX_EXPRESSION_DEPTH) {
    Refuse("Expression nested too deeply.");
    return false;
  }
  // Operators with both operands, postfix blocks with their operand; the
  // left of every assignment a variable.
  if (!walk.complete) return false;
  if (!walk.lvalues) {
    messages.Add(QSCRIPT_MSG_ERROR, "Assignments can only be made on l-values.");
    return false;
  }
  if (!CheckConversions(root)) return false;
  const int type = probe.ResultType(root);
  if (type == QSCRIPT_TYPE_NONE) {
    ReportTypeMismatch(root);
    return false;
  }
  return type == QSCRIPT_TYPE_VOID || CheckArraySizes(root);
}

void QScript::ReportTypeMismatch(BaseBlock* root) {
  // The innermost operator whose two sides have types it does not take.
  static const char* const kSymbols[OP_COUNT] = {
      "%", "*", "/", "+", "-", "==", "!=", "<", ">", "<=", ">=", "or", "and", "="};
  thread_local std::vector<BaseBlock*> todo;
  todo.clear();
  todo.push_back(root);
  const Operator* found = nullptr;
  int left = QSCRIPT_TYPE_NONE, right = QSCRIPT_TYPE_NONE;
  while (!todo.empty()) {
    BaseBlock* b = todo.back();
    todo.pop_back();
    if (b->kind == SWIZZLE || b->kind == CONVERT) {
      if (b->child) todo.push_back(b->child.get());
      continue;
    }
    if (b->kind != OPERATOR) continue;
    auto* o = static_cast<Operator*>(b);
    const int l = probe.ResultType(o->left.get()), r = probe.ResultType(o->right.get());
    if (l != QSCRIPT_TYPE_NONE && r != QSCRIPT_TYPE_NONE && probe.ResultType(o) == QSCRIPT_TYPE_NONE &&
        o->op >= 0 && o->op < OP_COUNT) {
      found = o;
      left = l;
      right = r;
    }
    todo.push_back(o->left.get());
    todo.push_back(o->right.get());
  }
  if (!found) {
    messages.Add(QSCRIPT_MSG_ERROR, "Can't convert types.");
    return;
  }
  std::string l = probe.TypeName(left), r = probe.TypeName(right);
  if (l.empty()) l = "no value";  // a void function's call
  if (r.empty()) r = "no value";
  // A float meets text only with the text on the left (an int on the left
  // joins its digits to the text); operators of one level group to the
  // right. The hint is for joining with '+' only: an assignment or a
  // comparison of a number with a text has no way round.
  const bool textOnRight = found->op == OP_ADD && right == QSCRIPT_TYPE_STRING && left == QSCRIPT_TYPE_FLOAT;
  messages.Add(QSCRIPT_MSG_ERROR,
               "Can't convert types. Can't use '%s' with %s on its left and %s on its right%s.",
               kSymbols[found->op], l.c_str(), r.c_str(),
               textOnRight ? " (a float meets text only on the text's right: bracket the text and what "
                             "goes before it, \"(\"speed \" + $f) + \" km/h\"\", or write the text first)"
                           : "");
}

int QScript::ElementCount(const BaseBlock* block) {
  if (!block) return 1;
  switch (block->kind) {
    case VARIABLE_CALL: {
      auto* v = static_cast<const VariableCall*>(block);
      if (!v->indices.empty()) return static_cast<int>(v->indices.size());
      return std::max(v->def->count, 1);
    }
    case OPERATOR:
      return std::max(static_cast<const Operator*>(block)->count, 1);
    case ARRAY_DECL: {
      int total = 0;
      for (const BlockPtr& item : static_cast<const ArrayDecl*>(block)->items)
        total += ElementCount(item.get());
      return total;
    }
    case FUNCTION_CALL:
      return std::max(static_cast<const FunctionCall*>(block)->resultCount, 1);
    case COPY_TOP_STACK:
      return static_cast<const CopyTopStack*>(block)->instances;
    case CONVERT:
      return block->child ? ElementCount(block->child.get())
                          : std::max(static_cast<const Convert*>(block)->count, 1);
    case SWIZZLE:
      return static_cast<int>(static_cast<const Swizzle*>(block)->indices.size());
    default:
      return 1;
  }
}

int QScript::ArraySize(BaseBlock* block) {
  if (!block) return 1;
  if (block->kind == SWIZZLE) {
    auto* s = static_cast<Swizzle*>(block);
    const int operand = ArraySize(s->child.get());
    if (operand < 0) return -1;
    s->operandCount = operand;
    return static_cast<int>(s->indices.size());
  }
  if (block->kind != OPERATOR) return ElementCount(block);
  auto* o = static_cast<Operator*>(block);
  const int l = ArraySize(o->left.get());
  const int r = ArraySize(o->right.get());
  if (l < 0 || r < 0) return -1;
  int size;
  if (l == r) {
    size = l;
  } else if (r == 1) {
    // One value for many: copied to each.
    auto* copies = new CopyTopStack(l);
    copies->child = std::move(o->right);
    o->right.reset(copies);
    size = l;
  } else if (l == 1 && o->op != OP_ASSIGN) {
    auto* copies = new CopyTopStack(r);
    copies->child = std::move(o->left);
    o->left.reset(copies);
    size = r;
  } else {
    // Reported where the expression ends.
    const int at = index;
    SetToken(-1);
    messages.Add(QSCRIPT_MSG_ERROR, "Array size mismatch, left %d, right %d.", l, r);
    SetToken(at);
    return -1;
  }
  o->count = size;
  return size;
}

bool QScript::ConvertIndices(BlockList& indices) {
  for (BlockPtr& index_ : indices) {
    const int type = probe.ResultType(index_.get());
    if (type == QSCRIPT_TYPE_NONE) {
      messages.Add(QSCRIPT_MSG_ERROR, "Can not extract output type.");
      return false;
    }
    if (type == QSCRIPT_TYPE_INT) continue;
    if (!probe.CanConvert(QSCRIPT_TYPE_INT, type)) {
      messages.Add(QSCRIPT_MSG_ERROR, "Can not convert from %s to %s.", MessageTypeName(type).c_str(), "int");
      return false;
    }
    auto* convert = new Convert(QSCRIPT_TYPE_INT, ElementCount(index_.get()));
    convert->child = std::move(index_);
    index_.reset(convert);
  }
  return true;
}

bool QScript::CheckConversions(BaseBlock* block) {
  if (!block) return false;
  switch (block->kind) {
    case OPERATOR: {
      auto* o = static_cast<Operator*>(block);
      return CheckConversions(o->left.get()) && CheckConversions(o->right.get());
    }
    case CONVERT: {
      auto* c = static_cast<Convert*>(block);
      if (!CheckConversions(c->child.get())) return false;
      if (probe.TypeName(c->type).empty()) {
        messages.Add(QSCRIPT_MSG_ERROR, "Can not extract output type.");
        return false;
      }
      if (!probe.CanConvert(c->type, c->type)) {
        messages.Add(QSCRIPT_MSG_ERROR, "Can not convert from %s to %s.", probe.TypeName(c->type).c_str(),
                     "int");
        return false;
      }
      return true;
    }
    case SWIZZLE: {
      auto* s = static_cast<Swizzle*>(block);
      return CheckConversions(s->child.get()) && ConvertIndices(s->indices);
    }
    case VARIABLE_CALL:
      // Indices are ints, as for a swizzle.
      return ConvertIndices(static_cast<VariableCall*>(block)->indices);
    default:
      return true;
  }
}
