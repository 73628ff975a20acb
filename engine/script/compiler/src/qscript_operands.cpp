// QScript: operands (constants, variables with indices and swizzles, array
// literals) and calls of script and external functions.
#include <engine/script/qscriptexfuncinterpreter.h>

#include <algorithm>

#include "qscript.h"

using namespace QScriptCompBlocks;

// Reads one operand at the current token. Constants and plain variables leave the token on
// themselves, while an array with a swizzle moves it further along. Null does not imply a message:
// other tokens, remaining keywords and names of script functions are turned down silently, so that
// the caller can read them as something else. The block returned belongs to the caller.
BaseBlock* QScript::ParseOperand() {
  // Read before any further token: NextToken may move the history.
  const QScriptToken& token = Token();
  switch (token.code) {
    case QSCRIPT_TOK_INTEGER:
      return new Constant(QSCRIPT_TYPE_INT, token.text);
    case QSCRIPT_TOK_DECIMAL:
      return new Constant(QSCRIPT_TYPE_FLOAT, token.text);
    case QSCRIPT_TOK_STRING:
      return new Constant(QSCRIPT_TYPE_STRING, token.text);
    case QSCRIPT_TOK_NAME:
      break;
    default:
      return nullptr;
  }
  switch (QScriptKeywordClass(token.text.c_str())) {
    // These two words stand for operators, not values, so a caller must be ready to receive an
    // Operator from here.
    case QSCRIPT_KW_AND:
      return new Operator(OP_AND);
    case QSCRIPT_KW_OR:
      return new Operator(OP_OR);
    case QSCRIPT_KW_TRUE:
      return new Constant(QSCRIPT_TYPE_INT, "1");
    case QSCRIPT_KW_FALSE:
      return new Constant(QSCRIPT_TYPE_INT, "0");
    case QSCRIPT_KW_NONE:
      break;
    default:
      return nullptr;
  }
  const int type = probe.TypeByName(token.text.c_str());
  // A type name in operand position can only begin an array literal. Void has no values, so it is
  // left out and goes on to the name lookup below like an ordinary word.
  if (type != QSCRIPT_TYPE_NONE && type != QSCRIPT_TYPE_VOID) return ParseArrayLiteral(type);
  VariableDef* def = tree.FindVariable(token.text);
  if (!def) {
    // A script function's name: the expression reads it as a call, and a
    // message here would only be taken back.
    if (tree.FindFunction(token.text)) return nullptr;
    // Neither a variable in scope nor a function: the language's own words,
    // then which the writer meant.
    if (token.text[0] == '$')
      messages.Add(QSCRIPT_MSG_ERROR,
                   "'%s' is not a valid constant value. Undefined variable: no variable of that name is "
                   "declared where it is used.",
                   token.text.c_str());
    else
      messages.Add(QSCRIPT_MSG_ERROR,
                   "'%s' is not a valid constant value. Unknown function: no engine word or script "
                   "function of that name (a variable's name begins with '$').",
                   token.text.c_str());
    return nullptr;
  }
  auto* call = new VariableCall(def);
  // A count of zero marks a plain variable, which takes no indices. A count of 1 is already an
  // array and goes through the lookahead below.
  if (def->count <= 0) return call;
  // An array: the indices or swizzle after it, else every element.
  const int at = index;
  NextToken();
  BlockList list;
  ParseSwizzle(&list);
  if (Refused()) {
    delete call;
    return nullptr;
  }
  // An empty list means that nothing after the name selected elements. The lookahead is undone and
  // the whole array is spelled out: with a count of 3 the call gets the indices 0, 1 and 2, just
  // as if they had been written.
  if (list.empty()) {
    SetToken(at);
    for (int i = 0; i < def->count; i++)
      call->indices.emplace_back(new Constant(QSCRIPT_TYPE_INT, std::to_string(i)));
    return call;
  }
  // The limit counts selected elements, not the size of the array, since a swizzle may name an
  // element more than once.
  if (static_cast<int>(list.size()) > VariableCall::MAX_INDICES) {
    messages.Add(QSCRIPT_MSG_ERROR, "Can not add swizzle block. (too many swizzles?)");
    delete call;
    return nullptr;
  }
  call->indices = std::move(list);
  return call;
}

// Reads a literal made of a type name, a size and values in braces. On success the token stays on
// the '}'; on failure it returns to the type name, so that the caller can try another reading from
// the same place. The size must equal the number of values, not the number of items, as one item
// may be an array itself.
BaseBlock* QScript::ParseArrayLiteral(int type) {
  const int start = index;
  const std::string typeName = probe.TypeName(type);
  NextToken();
  int count = 0;
  if (!ParseArraySize(&count)) {
    messages.Add(QSCRIPT_MSG_ERROR, "Array declaration error for '%s%d'", typeName.c_str(), count);
    SetToken(start);
    return nullptr;
  }
  if (Token().code != QSCRIPT_TOK_LBRACE) {
    messages.Add(QSCRIPT_MSG_ERROR, "Expected '{' for array declaration '%s%d'", typeName.c_str(), count);
    SetToken(start);
    return nullptr;
  }
  auto decl = std::make_unique<ArrayDecl>(type);
  int total = 0;
  for (;;) {
    // Steps over the '{' on the first pass and over the ',' on later ones. ParseExpression then
    // stops at the token behind the item, which decides below how the list goes on.
    NextToken();
    std::unique_ptr<BaseBlock> item(ParseExpression(nullptr));
    const int values = item ? ElementCount(item.get()) : 0;
    if (!item || values < 1) {
      if (!Refused())
        messages.Add(QSCRIPT_MSG_ERROR, "Operation %d not valid for array declaration '%s%d'",
                     static_cast<int>(decl->items.size()), typeName.c_str(), count);
      break;
    }
    const int itemType = probe.ResultType(item.get());
    if (itemType != type && !probe.CanConvert(type, itemType)) {
      messages.Add(QSCRIPT_MSG_ERROR, "Can not convert types %s to %s.", MessageTypeName(itemType).c_str(),
                   typeName.c_str());
      break;
    }
    // The conversion wraps the whole item and covers all its values, so an item of 3 values needs
    // one Convert with a count of 3.
    if (itemType != type) {
      auto* convert = new Convert(type, values);
      convert->child = std::move(item);
      item.reset(convert);
    }
    decl->items.push_back(std::move(item));
    total += values;
    // The size limit also ends the loop: a comma once the total has reached MAX_ARRAY_SIZE falls
    // through to the mismatch message instead of reading more.
    if (Token().code == QSCRIPT_TOK_COMMA && total < MAX_ARRAY_SIZE) continue;
    if (Token().code == QSCRIPT_TOK_RBRACE || Token().code == QSCRIPT_TOK_COMMA) {
      // For a declared size of 3, an item with 2 values and one with 1 give a total of 3 and are
      // accepted, although there are only two items.
      if (total == count && Token().code == QSCRIPT_TOK_RBRACE) return decl.release();
      messages.Add(QSCRIPT_MSG_ERROR,
                   "Declared Array size does not match the number of values used (%d), for array declaration "
                   "'%s%d'",
                   total, typeName.c_str(), count);
      break;
    }
    messages.Add(QSCRIPT_MSG_ERROR, "Expected '}' for array declaration '%s%d'", typeName.c_str(), count);
    break;
  }
  // Failures inside the loop end up here. The items read so far are freed together with decl.
  SetToken(start);
  return nullptr;
}

// Collects the element indices after an array name, in either the dot or the bracket form. True
// with an empty list means there was no swizzle at all; false means one was begun but is faulty,
// and the list is emptied then too.
bool QScript::ParseSwizzle(BlockList* list) {
  list->clear();
  if (Token().code == QSCRIPT_TOK_DOT) {
    NextToken();
    // One letter and its digits per element: "xyz", "m00m11".
    const std::string text = Token().text;
    for (size_t i = 0; i < text.size();) {
      std::string element(1, text[i++]);
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') element += text[i++];
      Constant* c = QScriptSwizzleIndex(element.c_str());
      if (!c) {
        messages.Add(QSCRIPT_MSG_ERROR, "Swizzle element '%s' does not exist.", element.c_str());
        list->clear();
        return false;
      }
      list->emplace_back(c);
    }
    return true;
  }
  // In the bracket form each pair of brackets adds one element to the same list, so [0][2] selects
  // the two elements 0 and 2 and is not an index into a second dimension. An index may be any
  // expression, not just a constant.
  if (Token().code != QSCRIPT_TOK_LBRACKET) return true;
  for (;;) {
    NextToken();
    BaseBlock* e = ParseExpression(nullptr);
    if (!e) {
      if (!Refused()) messages.Add(QSCRIPT_MSG_ERROR, "Expected operation for swizzle.");
      list->clear();
      return false;
    }
    list->emplace_back(e);
    if (Token().code != QSCRIPT_TOK_RBRACKET) {
      messages.Add(QSCRIPT_MSG_ERROR, "Expected '[' for swizzle.");
      list->clear();
      return false;
    }
    NextToken();
    if (Token().code != QSCRIPT_TOK_LBRACKET) {
      // The token behind the last ']' was read only to see whether another '[' follows.
      SetToken(-1);
      return true;
    }
  }
}

// Reads the arguments of a script function in parentheses and appends the finished call to the
// tree. True leaves the token behind the ')'. After a failure it is back on the name, and the
// arguments parsed so far are freed with the vector.
bool QScript::ParseFunctionCall(QScriptFunctionInfo* function, const std::string& name) {
  const int start = index;
  std::vector<BlockPtr> args;
  auto fail = [&](const char* text) {
    if (text && !Refused()) messages.Add(QSCRIPT_MSG_ERROR, "%s", text);
    SetToken(start);
    return false;
  };
  NextToken();
  if (Token().code != QSCRIPT_TOK_LPAREN) return fail("Expected '('");
  NextToken();
  const size_t n = function->params.size();
  for (size_t i = 0; i < n; i++) {
    BlockPtr arg(ParseExpression(nullptr));
    if (!arg) return fail("Expected variable, constant or operation");
    const VariableDef* param = function->params[i];
    if (!probe.CanAssign(arg.get(), param->type)) return fail("Can not convert types.");
    // A plain parameter has a count of 0 but still takes one value, so both sides are compared as
    // numbers of values: 0 becomes 1 and matches a single constant.
    const int wanted = std::max(param->count, 1);
    const int given = ElementCount(arg.get());
    if (wanted != given) {
      messages.Add(QSCRIPT_MSG_ERROR, "Array size mismatch: %d vs %d.", wanted, given);
      // The message with both sizes is already added, so fail only has to rewind.
      return fail(nullptr);
    }
    args.push_back(std::move(arg));
    // A comma is asked for between arguments only. Without parameters the loop does not run and
    // the ')' must follow the '(' directly.
    if (i + 1 < n) {
      if (Token().code != QSCRIPT_TOK_COMMA) return fail("Expected variable or constant");
      NextToken();
    }
  }
  if (Token().code != QSCRIPT_TOK_RPAREN) return fail("Expected ')'");
  NextToken();
  return tree.AddFunctionCall(name, args) || fail(nullptr);
}

// Lists what could follow the words read so far. For the prefix "a.b." and the function "a.b.c.$"
// the rest is "c.$", its first part "c", and the entry reads 'c' for a b c $. Names must be at
// least as long as the prefix, as substr throws otherwise. However many functions take a parameter
// next, only the first is listed.
void QScript::ExpectedMessage(const std::string& prefix) {
  std::string text = "Expected: ";
  bool parameter = false;
  bool first = true;
  for (int id : functions->FindByName(prefix.c_str())) {
    const std::string name = functions->GetName(id).cstr();
    const std::string rest = name.substr(prefix.size());
    const std::string next = rest.substr(0, rest.find('.'));
    std::string entry;
    if (next == "$") {
      if (parameter) continue;
      parameter = true;
      entry = "parameter";
    } else {
      entry = "'" + next + "'";
    }
    std::string words = name;
    std::replace(words.begin(), words.end(), '.', ' ');
    text += (first ? "" : ", ") + entry + " for " + words;
    first = false;
  }
  messages.Add(QSCRIPT_MSG_ERROR, "%s", text.c_str());
}

// Reads a call of an external function, whose name is a pattern of words and arguments without
// parentheses. The pattern grows by one part per step, for instance "a", "a.$", "a.$.b", and the
// call cannot reach past its line. Then the overloads of the longest match are compared and the
// best one is built. Null puts the token back to the start.
BaseBlock* QScript::ParseExternalCall() {
  const int start = index;
  const int line = Token().line;
  const int messagesBefore = messages.Count();
  std::vector<BlockPtr> args;
  std::string pattern;
  std::string lastPrefix;
  bool full = false;
  int fullIndex = 0;
  size_t fullArgs = 0;
  std::string fullName;
  auto fail = [&]() -> BaseBlock* {
    args.clear();
    SetToken(start);
    return nullptr;
  };

  // The words and arguments, as long as some function's pattern begins
  // with them; the longest full match wins.
  bool first = true;
  // Messages of an argument that did not parse where the word read instead
  // ends the call: they tell why better than a list of what was expected.
  bool argumentFailed = false;
  while (Token().line == line && Token().code != QSCRIPT_TOK_END) {
    if (!Work()) return fail();
    BaseBlock* argument = nullptr;
    const int before = messages.Count();
    // The first part is always a word. From the second on, an argument is tried first, and the
    // current token counts as a word only if none could be parsed.
    if (!first) {
      argument = ParseExpression(nullptr, true);
      if (Refused()) {
        delete argument;
        return fail();
      }
    }
    first = false;
    argumentFailed = false;
    if (argument) {
      pattern += "$";
      args.emplace_back(argument);
    } else {
      argumentFailed = messages.Count() > before;
      pattern += Token().text;
      NextToken();
    }
    if (!functions->FindByName(qstring(pattern.c_str())).empty()) {
      full = true;
      // Remembers where this match ended, since the loop may read on towards a longer pattern that
      // never completes.
      fullIndex = index;
      fullArgs = args.size();
      fullName = pattern;
    }
    pattern += ".";
    if (!functions->FindByPrefix(pattern.c_str())) break;
    // The word goes on with some function: the argument was not one.
    messages.TruncateTo(before);
    argumentFailed = false;
    lastPrefix = pattern;
  }
  if (!full) {
    if (!argumentFailed && !lastPrefix.empty() && lastPrefix != "$." && lastPrefix != "$")
      ExpectedMessage(lastPrefix);
    return fail();
  }
  // Drops what was read beyond the match. If "a.$" matched and the loop went on through "a.$.b.$"
  // in vain, one argument is kept and the token returns to the one behind it.
  SetToken(fullIndex);
  args.resize(fullArgs);

  // The candidates of that name, scored by the arguments that match their
  // parameters exactly, from the last argument to the first.
  struct Candidate {
    int id;
    const QScriptExFuncInfo* info;
    int score;
  };
  std::vector<Candidate> candidates;
  for (int id : functions->FindByName(qstring(fullName.c_str()))) {
    const QScriptExFuncInfo* info = functions->Get(id);
    // A pattern with another number of "$" than parameters cannot be
    // called.
    if (info && info->paramTypes.size() == args.size() && info->paramSizes.size() == args.size())
      candidates.push_back({id, info, 0});
  }
  for (size_t a = args.size(); a-- > 0;) {
    const int type = probe.ResultType(args[a].get());
    const int count = ElementCount(args[a].get());
    for (auto c = candidates.begin(); c != candidates.end();) {
      const int wantType = c->info->paramTypes[a];
      const int wantCount = c->info->paramSizes[a];
      bool keep = true;
      // An exact match scores, a convertible type keeps the candidate without a point, and a wrong
      // count removes it. Given two ints, an overload (int, int) scores 2 and beats (float, int)
      // with 1.
      if (type == wantType && count == wantCount) {
        c->score++;
      } else if (count != wantCount) {
        messages.Add(QSCRIPT_MSG_ERROR, "Array size mismatch, given %d, function needs %d.", count,
                     wantCount);
        keep = false;
      } else if (type == QSCRIPT_TYPE_NONE || !probe.CanConvert(wantType, type)) {
        messages.Add(QSCRIPT_MSG_ERROR, "Can not convert from '%s' to '%s'. ", MessageTypeName(type).c_str(),
                     probe.TypeName(wantType).c_str());
        keep = false;
      }
      c = keep ? c + 1 : candidates.erase(c);
    }
  }
  if (candidates.empty()) return fail();
  const Candidate* best = &candidates[0];
  // With equal scores the earlier candidate stays, because only a higher score replaces it.
  for (const Candidate& c : candidates)
    if (c.score > best->score) best = &c;

  auto call =
      std::make_unique<FunctionCall>(best->info->resultType, best->info->resultSize, best->info->name.cstr());
  std::vector<BaseBlock*> params;
  for (BlockPtr& a : args) params.push_back(a.release());
  // BuildCall may change params. This copy keeps the original order, so that a block found in the
  // call can be traced back to its parameter. It is used for comparing pointers only, as some of
  // the blocks may be deleted by then.
  const std::vector<BaseBlock*> arguments = params;
  args.clear();
  const bool built = functions->BuildCall(best->id, call.get(), params);
  // What the call did not take is deleted here.
  for (BaseBlock* p : params) delete p;
  if (!built) {
    messages.Add(QSCRIPT_MSG_ERROR, "Error during parsing of %s", best->info->name.cstr());
    return fail();
  }
  // Arguments of another type than their parameter are converted where
  // they stand in the call.
  for (size_t i = call->list.size(); i-- > 0;) {
    auto it = std::find(arguments.begin(), arguments.end(), call->list[i].get());
    if (it == arguments.end()) continue;
    const size_t a = static_cast<size_t>(it - arguments.begin());
    const int type = probe.ResultType(call->list[i].get());
    if (type == QSCRIPT_TYPE_NONE) {
      messages.Add(QSCRIPT_MSG_ERROR, "Could not extract output type");
      return fail();
    }
    if (type != best->info->paramTypes[a])
      call->list.insert(call->list.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        BlockPtr(new Convert(best->info->paramTypes[a], best->info->paramSizes[a])));
  }
  // A successful call also discards the complaints about overloads that were ruled out on the way.
  messages.TruncateTo(messagesBefore);
  return call.release();
}
