/*
 * Parses a script source and its imports, statement by statement, into a block tree. The open
 * sources form a stack of tokenizers: an import pushes one, and its end returns to the source
 * below. Tokens read are kept in a history with an index, so that a reader can step back within a
 * statement. ParseStep handles one statement or brace at a time, with the probe answering
 * questions about types and the tree keeping scopes and names. After the last source, FinishTree
 * adds the jumps around functions, the call of Main and the removal of globals. Failures leave a
 * message and return false.
 */
#include "qscript.h"

#include <engine/script/qscriptexfuncinterpreter.h>
#include <tessel/qos.h>

#include <algorithm>

using namespace QScriptCompBlocks;

// Turns "\" into "/" and takes out one "folder/.." pair per turn. For "a/b/../c.vsx" dots is 4 and
// at is 3: the first erase leaves "a/b/c.vsx", the second takes "/b" and leaves "a/c.vsx".
std::string QScriptNormalisePath(const std::string& pathIn) {
  std::string p = pathIn;
  for (;;) {
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t dots = p.find("..");
    // A ".." at the very start, or one that does not follow a "/", ends the work: "../x.vsx" comes
    // back as it is. Past this line dots is at least 2.
    if (dots == std::string::npos || dots <= 1 || p[dots - 1] != '/') return p;
    // "/.." goes, then the component before it with its own "/" (or, at
    // the start of the path, with the "/" that followed it).
    const size_t at = dots - 1;
    p.erase(at, 3);
    const size_t slash = at == 0 ? std::string::npos : p.rfind('/', at - 1);
    if (slash != std::string::npos) {
      p.erase(slash, at - slash);
    } else {
      // No "/" stands before the component: "a/../c.vsx" is "a/c.vsx" by now, then "/c.vsx". The
      // leading "/" has to go too, or a relative path would become an absolute one.
      p.erase(0, at);
      if (!p.empty() && p[0] == '/') p.erase(0, 1);
    }
  }
}

QScript::QScript(const QScriptHeader& header, QScriptExFuncInterpreter* functions_,
                 QScriptExFuncCallbacks* callbacks, QScriptTypeRegistry* types, QScriptTypeProbe* lentProbe)
    : messages(this),
      ownProbe(lentProbe ? nullptr : std::make_unique<QScriptTypeProbe>(header, callbacks, types)),
      probe(lentProbe ? *lentProbe : *ownProbe),
      tree(&probe),
      functions(functions_) {
  // The history always holds a token, so index 0 is valid even before a source is loaded.
  history.emplace_back();
}

QScript::~QScript() = default;

int QScript::CurrentLine() const {
  // A statement ends with its line: when the parser had to read on into a later line to find it incomplete, the
  // fault is at the end of the last token the statement took, not at the next line's token.
  const QScriptToken& token = Token();
  // At index 0 the earlier tokens have been trimmed away, and the current token's line is all
  // there is.
  if (index > 0) {
    const QScriptToken& before = history[static_cast<size_t>(index) - 1];
    if (before.line < token.line) return before.WriterLine();
  }
  return token.WriterLine();
}

// With no source open, as after the last PopSource, the name is "NONE".
std::string QScript::CurrentFile() const {
  return tokenizers.empty() ? std::string("NONE") : tokenizers.back()->GetFileName();
}

// The source's path with "\\" as "/"; false (reported) unless it ends in
// ".vsx".
bool QScript::SourcePath(const char* pathIn, std::string* p) {
  messages.Clear();
  *p = pathIn ? pathIn : "";
  std::replace(p->begin(), p->end(), '\\', '/');
  // Below four characters size() - 4 would wrap around, so those texts are compared whole, which
  // refuses them. The comparison is case-sensitive: ".VSX" is refused.
  if (p->size() < 4 ? *p != ".vsx" : p->compare(p->size() - 4, 4, ".vsx") != 0) {
    messages.Add(QSCRIPT_MSG_ERROR, "QScript::LoadScript: Extension not supported '%s'.", p->c_str());
    return false;
  }
  return true;
}

bool QScript::LoadScript(const char* pathIn) {
  std::string p;
  if (!SourcePath(pathIn, &p)) return false;
  if (!QFileExists(p.c_str())) {
    messages.Add(QSCRIPT_MSG_ERROR, "QScript::LoadScript: File '%s' does not exist.", p.c_str());
    return false;
  }
  auto* tokenizer = new QScriptTokenizer;
  return Load(tokenizer, tokenizer->Load(p.c_str()), p);
}

bool QScript::LoadSource(const char* name, const char* text, size_t size) {
  std::string p;
  if (!SourcePath(name, &p)) return false;
  auto* tokenizer = new QScriptTokenizer;
  return Load(tokenizer, tokenizer->LoadText(p.c_str(), text, size), p);
}

// Owns the tokenizer from its first line on, so it is freed when loading failed as well.
bool QScript::Load(QScriptTokenizer* tokenizer, bool loaded, const std::string& p) {
  std::unique_ptr<QScriptTokenizer> owned(tokenizer);
  if (!loaded) {
    messages.Add(QSCRIPT_MSG_ERROR, "QScript::LoadScript: File '%s' can not be read.", p.c_str());
    return false;
  }
  path = p;
  tokenizers.clear();
  tokenizers.push_back(std::move(owned));
  // Needs the new tokenizer on the stack already: the history starts from the token of the topmost
  // source.
  StartHistory();
  return Parse();
}

// --- Tokens ----------------------------------------------------------------

void QScript::StartHistory() {
  // Index 0 becomes the token the topmost source stands on. The old tokens go because they belong
  // to another source, and Restore would put this tokenizer at a place in the wrong text.
  history.clear();
  history.emplace_back();
  index = 0;
  if (QScriptTokenizer* t = Tokenizer()) {
    t->Save(&history[0]);
    NoteToken(history[0]);
  }
}

// Keeps the first token that was cut for its length; ParseStepBody reports it once the statement
// has been read. File and line are taken now, as an import may have put another source on top by
// then.
void QScript::NoteToken(const QScriptToken& token) {
  if (!token.cut || cutSeen) return;
  cutSeen = true;
  cutLine = token.WriterLine() + 1;
  cutFile = CurrentFile();
  cutText = token.text.substr(0, 32);
}

// After a step back the tokens are replayed from the history, and a new one is read only at its
// end. With five tokens held, index 3 moves to 4 by replay; from 4 a sixth is read and index
// becomes 5.
void QScript::NextToken() {
  QScriptTokenizer* t = Tokenizer();
  if (!t) return;
  if (static_cast<size_t>(index) + 1 < history.size()) {
    index++;
    t->Restore(history[static_cast<size_t>(index)]);
    return;
  }
  t->Next();
  history.emplace_back();
  t->Save(&history.back());
  index = static_cast<int>(history.size()) - 1;
  NoteToken(history.back());
}

// A negative i means one token back, any other is a position in the history; both are held within
// it. A position saved by a caller is good only until TrimHistory or StartHistory renumbers the
// tokens.
void QScript::SetToken(int i) {
  if (i < 0)
    index = std::max(index - 1, 0);
  else
    index = std::min(i, static_cast<int>(history.size()) - 1);
  if (QScriptTokenizer* t = Tokenizer()) t->Restore(history[static_cast<size_t>(index)]);
}

void QScript::TrimHistory() {
  // Between statements nothing steps back before the current token.
  if (index <= 0) return;
  // With index 3 the first three tokens go and the current one becomes number 0, so the history
  // never grows beyond one statement and what was read ahead.
  history.erase(history.begin(), history.begin() + index);
  index = 0;
}

// False once the last source is closed, which ends the loop in Parse.
bool QScript::PopSource() {
  if (!tokenizers.empty()) tokenizers.pop_back();
  if (tokenizers.empty()) return false;
  // The importing source goes on with the token it had read when the
  // import was made: the one after the import statement.
  StartHistory();
  return true;
}

// A keyword wins over a type name. A type name gives 0, which ParseStatement takes as the start of
// a declaration; "void" and unknown words stay QSCRIPT_KW_NONE and are read as an expression.
int QScript::TokenClass(const QScriptToken& token) const {
  const int cls = QScriptKeywordClass(token.text.c_str());
  if (cls != QSCRIPT_KW_NONE) return cls;
  const int type = probe.TypeByName(token.text.c_str());
  return type != QSCRIPT_TYPE_NONE && type != QSCRIPT_TYPE_VOID ? 0 : cls;
}

// --- Limits ----------------------------------------------------------------

void QScript::Refuse(const char* reason) {
  // The first reason stands; later ones are consequences of reading on after it.
  if (refusal.empty()) refusal = reason;
}

// Counts one unit per call: call number STATEMENT_WORK still passes, the next one refuses the
// statement. From then on each call is false, so nested readers unwind quickly.
bool QScript::Work() {
  if (Refused()) return false;
  if (++work <= STATEMENT_WORK) return true;
  Refuse("Statement too complex.");
  return false;
}

bool QScript::ScopeRoom() {
  if (tree.Depth() < MAX_SCOPE_DEPTH) return true;
  messages.Add(QSCRIPT_MSG_ERROR, "Scopes nested too deeply (at most %d).", MAX_SCOPE_DEPTH);
  return false;
}

// --- Program ---------------------------------------------------------------

bool QScript::Parse() {
  // The inner loop drains the topmost source. An import inside it pushes another, whose end is met
  // first; PopSource then goes back and the loop resumes after the import statement.
  for (;;) {
    while (Token().code != QSCRIPT_TOK_END) {
      if (!ParseStep()) return false;
      // Messages left by a statement that went through are dropped, so a failure is reported with
      // its own messages only.
      messages.Clear();
    }
    if (messages.MaxSeverity() > QSCRIPT_MSG_WARNING) return false;
    if (!PopSource()) break;
  }
  // Looked at only after every source has ended, so a brace opened in one source may be closed in
  // another.
  if (tree.Current() != tree.Root()) {
    // Named at the statement that opened the innermost scope still open.
    const ScopeOrigin at = scopeOrigins.empty() ? ScopeOrigin{0, "NONE"} : scopeOrigins.back();
    messages.AddAt(QSCRIPT_MSG_FATAL, at.line, at.file, "Not all scopes are closed (missing '}').");
    return false;
  }
  return FinishTree();
}

bool QScript::FinishTree() {
  const bool hasMain = tree.FindFunction("Main") != nullptr;
  // With "Main" the program jumps over every statement outside functions,
  // declarations included: a global variable would never be created, and
  // its removal at the end of the program would fail the run.
  // The sources are closed by now: these name the line of the block at fault.
  if (hasMain && !tree.Globals().empty()) {
    const VariableDef* global = tree.Globals().front();
    messages.AddAt(QSCRIPT_MSG_ERROR, global->line, BlockFile(global),
                   "Global variable '" + global->name +
                       "' is never created: with 'Main' the statements outside functions do not run.");
    return false;
  }
  if (!tree.InsertFunctionSkips()) return false;
  // Must come before InsertMainCall, whose own call of Main would otherwise be found here and
  // refused.
  if (const BaseBlock* call = tree.MainCallInScript()) {
    messages.AddAt(QSCRIPT_MSG_ERROR, call->line, BlockFile(call), "'Main' is called by the script itself.");
    return false;
  }
  if (!tree.InsertMainCall()) return false;
  return tree.RemoveGlobals();
}

// The block holds a number given out by FileIndex; one outside lineFiles gives "NONE".
std::string QScript::BlockFile(const BaseBlock* block) const {
  const size_t i = static_cast<size_t>(block->file);
  return block->file >= 0 && i < lineFiles.size() ? lineFiles[i] : std::string("NONE");
}

bool QScript::ParseStep() {
  // Line and file are taken before the statement is read, because reading moves the tokens on and
  // an import changes the topmost source.
  const int line = Token().WriterLine() + 1;
  const std::string file = CurrentFile();
  // Every block of the statement carries its line, for the compiled file's line table.
  QScriptCompBlocks::SetSourceLine(line, FileIndex(file));
  const bool ok = ParseStepBody();
  // The line is state shared by all blocks being made: without the reset, blocks added later, as
  // by FinishTree, would carry the last statement's line.
  QScriptCompBlocks::SetSourceLine(0, 0);
  NoteScopes(line, file);
  return ok;
}

// Names are only appended, so a number already stored in a block keeps its meaning.
int QScript::FileIndex(const std::string& file) {
  auto it = std::find(lineFiles.begin(), lineFiles.end(), file);
  if (it != lineFiles.end()) return static_cast<int>(it - lineFiles.begin());
  lineFiles.push_back(file);
  return static_cast<int>(lineFiles.size()) - 1;
}

void QScript::NoteScopes(int line, const std::string& file) {
  const size_t depth = static_cast<size_t>(std::max(tree.Depth(), 0));
  if (scopeOrigins.size() > depth) scopeOrigins.resize(depth);
  while (scopeOrigins.size() < depth) scopeOrigins.push_back(ScopeOrigin{line, file});
}

bool QScript::ParseStepBody() {
  TrimHistory();
  // The work allowance is per statement, so a long script of simple statements never runs out.
  work = 0;
  switch (Token().code) {
    case QSCRIPT_TOK_RBRACE:
      tree.CloseScope();  // a "}" with no open scope is skipped
      NextToken();
      return true;
    case QSCRIPT_TOK_LBRACE:
      if (!ScopeRoom()) return false;
      tree.OpenScope("bracketed", SCOPE_PLAIN);
      NextToken();
      return true;
    case QSCRIPT_TOK_SEMICOLON:
      NextToken();
      return true;
    default:
      break;
  }
  // Remembered to see below whether the statement moved at all. TrimHistory has just set index to
  // 0, so the same number of sources, index 0 and the same position mean that no token was taken,
  // and Parse would loop for ever without the extra NextToken.
  const size_t sources = tokenizers.size();
  const size_t at = Token().pos;
  const bool ok = ParseStatement(-1);
  // Asked before ok is looked at: a reader stopped halfway may still have returned something that
  // looks like a result.
  if (Refused()) {
    // What the statement reported before it was refused is beside the point.
    messages.Clear();
    messages.Add(QSCRIPT_MSG_ERROR, "%s", refusal.c_str());
    return false;
  }
  // Tested even when the statement parsed, since a shortened name can still be a valid one and
  // would then mean something else.
  if (cutSeen) {
    messages.Clear();
    messages.AddAt(QSCRIPT_MSG_ERROR, cutLine, cutFile,
                   "Name or text longer than " + std::to_string(QScriptTokenizer::MAX_TEXT) +
                       " characters: '" + cutText + "...'.");
    return false;
  }
  if (!ok && messages.MaxSeverity() > QSCRIPT_MSG_WARNING) return false;
  // A statement refused without a message must not be read again and again.
  if (tokenizers.size() == sources && index == 0 && Token().pos == at) NextToken();
  return true;
}

// --- Statements ------------------------------------------------------------

VariableCall* QScript::CallOf(VariableDef* def) const {
  // Stands for the whole variable. A plain one has count 0 and gets no index; an array of 3 gets
  // the constant indices 0, 1 and 2.
  auto* call = new VariableCall(def);
  for (int i = 0; i < def->count; i++)
    call->indices.emplace_back(new Constant(QSCRIPT_TYPE_INT, std::to_string(i)));
  return call;
}

void QScript::AddExpressionStatement(BaseBlock* expression) {
  // A value nobody uses would stay on the stack at run time, so it is popped again: one value for
  // a plain result, three for an array of 3. A void result leaves nothing to pop.
  tree.AddBlock(expression);
  const int type = probe.ResultType(expression);
  if (type != QSCRIPT_TYPE_NONE && type != QSCRIPT_TYPE_VOID)
    tree.AddBlock(new PopTop(ElementCount(expression)));
}

// The condition stays with the caller, who must free it on false. The message is the opening of
// each report and names the statement.
bool QScript::CheckCondition(BaseBlock* condition, const char* message) {
  // The jump that tests a condition takes one value from the stack: the
  // values of an array would be taken for its target.
  const int values = ElementCount(condition);
  const int type = probe.ResultType(condition);
  if (type == QSCRIPT_TYPE_VOID) {
    messages.Add(QSCRIPT_MSG_ERROR, "%s It gives no value.", message);
    return false;
  }
  if (values != 1) {
    // Arrays met by an operator give a value per element; an array on its
    // own is its elements.
    if (condition->kind == OPERATOR && static_cast<const Operator*>(condition)->op != OP_ASSIGN)
      messages.Add(QSCRIPT_MSG_ERROR,
                   "%s It gives %d values (arrays compare element by element) and a condition is one value: "
                   "compare elements, as ($a.x == $b.x) and ($a.y == $b.y).",
                   message, values);
    else
      messages.Add(QSCRIPT_MSG_ERROR,
                   "%s It gives %d values (an array) and a condition is one value: test one element, as "
                   "$a.x != 0.",
                   message, values);
    return false;
  }
  if (type == QSCRIPT_TYPE_STRING) {
    messages.Add(QSCRIPT_MSG_ERROR, "%s A text has no truth value: compare it, as $s != \"\".", message);
    return false;
  }
  return true;
}

std::string QScript::MessageTypeName(int type) const {
  if (type == QSCRIPT_TYPE_VOID) return "void";
  return probe.TypeName(type);
}

// A negative cls has the current token classed here. On true the blocks are in the tree and the
// current token is the first one not yet used.
bool QScript::ParseStatement(int cls) {
  if (cls < 0) cls = TokenClass(Token());
  switch (cls) {
    case 0:
    case QSCRIPT_KW_SHARED: {
      const bool shared = cls == QSCRIPT_KW_SHARED;
      if (shared) NextToken();
      int type, count;
      std::string name;
      if (!ParseDeclaration(shared, &type, &name, &count)) return false;
      auto* def = new VariableDef(name, shared ? SHARED : LOCAL, type, count);
      if (!tree.AddBlock(def)) {
        messages.Add(QSCRIPT_MSG_ERROR, "Index-hash of %s already exists. Change variable name.",
                     name.c_str());
        return false;
      }
      if (shared && tree.Current() != tree.Root()) {
        messages.Add(QSCRIPT_MSG_ERROR, "Shared variable '%s' can not be scoped.", name.c_str());
        return false;
      }
      // The variable is in the tree by now. Its call is handed over as the left side already read,
      // and the expression goes on from the "=".
      if (Token().code == QSCRIPT_TOK_ASSIGN) {
        BaseBlock* e = ParseExpression(CallOf(def));
        if (!e) return false;
        AddExpressionStatement(e);
      }
      return true;
    }
    case QSCRIPT_KW_IF: {
      NextToken();
      // A raw pointer until tree.If takes it, so each failure in between has to delete it.
      BaseBlock* condition = ParseExpression(nullptr);
      if (!condition) {
        messages.Add(QSCRIPT_MSG_ERROR, "Invalid 'if' condition.");
        return false;
      }
      if (!CheckCondition(condition, "Invalid 'if' condition.")) {
        delete condition;
        return false;
      }
      if (Token().code != QSCRIPT_TOK_LBRACE) {
        delete condition;
        messages.Add(QSCRIPT_MSG_ERROR, "Expected '{' after if.");
        return false;
      }
      if (!ScopeRoom()) {
        delete condition;
        return false;
      }
      // Opens the scope only. The body is read by later calls of ParseStep, and the "}" found
      // there closes it; the same holds for while, else and functions.
      tree.If(condition);
      NextToken();
      return true;
    }
    case QSCRIPT_KW_WHILE: {
      NextToken();
      std::unique_ptr<BaseBlock> condition(ParseExpression(nullptr));
      if (!condition) {
        messages.Add(QSCRIPT_MSG_ERROR, "Invalid condition.");
        return false;
      }
      if (!CheckCondition(condition.get(), "Invalid condition.")) return false;
      std::unique_ptr<BaseBlock> step;
      // The optional step, written after the condition as "while <condition> do <step> {". It is
      // not a condition, so its type and number of values are not tested.
      if (Token().text == "do") {
        NextToken();
        step.reset(ParseExpression(nullptr));
        if (!step) {
          messages.Add(QSCRIPT_MSG_ERROR, "Invalid condition.");
          return false;
        }
      }
      if (Token().code != QSCRIPT_TOK_LBRACE) {
        messages.Add(QSCRIPT_MSG_ERROR, "Expected '{' after while.");
        return false;
      }
      if (!ScopeRoom()) return false;
      // Both are released only here, after the last check that can fail.
      tree.While(condition.release(), step.release());
      NextToken();
      return true;
    }
    case QSCRIPT_KW_ELSE: {
      NextToken();
      std::unique_ptr<BaseBlock> condition;
      const bool elseIf = Token().text == "if";
      if (elseIf) {
        NextToken();
        condition.reset(ParseExpression(nullptr));
        if (!condition || !CheckCondition(condition.get(), "Invalid 'if' condition.")) return false;
      }
      if (Token().code != QSCRIPT_TOK_LBRACE) {
        messages.Add(QSCRIPT_MSG_ERROR, elseIf ? "Expected '{' after if." : "Expected '{' after else.");
        return false;
      }
      if (!ScopeRoom()) return false;
      // A null condition makes this a plain else.
      if (!tree.Else(condition.release())) {
        messages.Add(QSCRIPT_MSG_ERROR, "Failed to create else.");
        return false;
      }
      NextToken();
      return true;
    }
    case QSCRIPT_KW_FUNC:
      return ParseFunctionDef();
    case QSCRIPT_KW_RETURN: {
      QScriptFunctionInfo* f = tree.CurrentFunction();
      if (!f) {
        messages.Add(QSCRIPT_MSG_ERROR, "Can only return inside a function.");
        return false;
      }
      // In a void function nothing is read as a value: whatever follows "return" begins the next
      // statement.
      if (f->resultType == QSCRIPT_TYPE_VOID) {
        tree.Return(nullptr, false);
        NextToken();
        return true;
      }
      NextToken();
      std::unique_ptr<BaseBlock> value(ParseExpression(nullptr));
      if (!value) {
        messages.Add(QSCRIPT_MSG_ERROR, "Expected valid operation.");
        return false;
      }
      if (!probe.CanAssign(value.get(), f->resultType)) {
        messages.Add(QSCRIPT_MSG_ERROR, "Can't convert types.");
        return false;
      }
      // The end of the function expects exactly the declared number of
      // values above the return address.
      const int values = ElementCount(value.get());
      // resultCount is 0 for a plain result and the size for an array, so a plain function needs 1
      // value and one declared with [3] needs 3.
      if (values != std::max(f->resultCount, 1)) {
        messages.Add(QSCRIPT_MSG_ERROR, "Return gives %d values, the function returns %d.", values,
                     std::max(f->resultCount, 1));
        return false;
      }
      const bool convert = probe.ResultType(value.get()) != f->resultType;
      if (!tree.Return(value.release(), convert)) {
        messages.Add(QSCRIPT_MSG_ERROR, "Return invalid.");
        return false;
      }
      return true;
    }
    case QSCRIPT_KW_INTERRUPT:
      tree.AddBlock(new Interrupt);
      NextToken();
      return true;
    case QSCRIPT_KW_IMPORT:
      return ParseImport();
    case QSCRIPT_KW_NONE: {
      // Lets the general message below appear only when the expression's reader gave no reason of
      // its own. The first word is saved because the current token may have moved on.
      const int before = messages.Count();
      const std::string first = Token().text;
      BaseBlock* e = ParseExpression(nullptr);
      if (e) {
        AddExpressionStatement(e);
        return true;
      }
      if (messages.Count() == before)
        messages.Add(QSCRIPT_MSG_ERROR, "Undeclared identifier '%s'.", first.c_str());
      return false;
    }
    default:
      messages.Add(QSCRIPT_MSG_ERROR, "Invalid operation '%s'.", Token().text.c_str());
      return false;
  }
}

bool QScript::ParseImport() {
  NextToken();
  const int before = messages.Count();
  std::unique_ptr<BaseBlock> e(ParseExpression(nullptr));
  if (!e || e->kind != CONSTANT || static_cast<Constant*>(e.get())->type != QSCRIPT_TYPE_STRING) {
    // Only a file name in quotes may follow: what the expression's reading
    // said about anything else ("Missing operation." for none) is no help.
    messages.TruncateTo(before);
    messages.Add(QSCRIPT_MSG_ERROR, "Expected filename for 'import'");
    return false;
  }
  // Problems are reported at the file name; the importing source goes on
  // after it.
  const int after = index;
  SetToken(-1);
  // Beside the importing source; a source named without a folder imports
  // from the working folder.
  const std::string& current = Tokenizer()->GetFileName();
  const size_t slash = current.find_last_of("/\\");
  const std::string& name = static_cast<Constant*>(e.get())->text;
  // From "tracks/a/main.vsx" the name "../lib.vsx" becomes "tracks/a/../lib.vsx" and then
  // "tracks/lib.vsx". The normalised form also matters for the loop test below, which compares
  // names as text.
  const std::string file =
      QScriptNormalisePath(slash == std::string::npos ? name : current.substr(0, slash) + "/" + name);
  if (!QFileExists(file.c_str())) {
    messages.Add(QSCRIPT_MSG_ERROR, "File '%s' does not exist for import.", file.c_str());
    return false;
  }
  // A source that imports one that is still open would import it again and
  // again: that is a loop at once, not only after MAX_IMPORTS.
  bool open = false;
  for (const auto& t : tokenizers) open = open || t->GetFileName() == file;
  // The count includes the main source, so up to MAX_IMPORTS imports can be open inside one
  // another. A file that has already been closed may be imported again.
  if (static_cast<int>(tokenizers.size()) > MAX_IMPORTS || open) {
    messages.Add(QSCRIPT_MSG_FATAL, "Import loop detected.");
    return false;
  }
  auto tokenizer = std::make_unique<QScriptTokenizer>();
  if (!tokenizer->Load(file.c_str())) {
    messages.Add(QSCRIPT_MSG_ERROR, "File '%s' can not be read for import.", file.c_str());
    return false;
  }
  // Must come before the push, as SetToken restores the topmost tokenizer. The importing source is
  // left standing on this token, and PopSource picks it up from there.
  SetToken(after);
  tokenizers.push_back(std::move(tokenizer));
  StartHistory();
  return true;
}

// Reads a type, a name and an optional array size, for variables and parameters alike, and makes
// no block itself. A count of 0 means no array.
bool QScript::ParseDeclaration(bool shared, int* type, std::string* name, int* count) {
  const std::string typeText = Token().text;
  *type = probe.TypeByName(typeText.c_str());
  *count = 0;
  if (shared && !probe.IsShareable(*type)) {
    messages.Add(QSCRIPT_MSG_ERROR, "'%s' type can not be shared.", typeText.c_str());
    return false;
  }
  // A parameter may be written with any word in the type's place.
  if (*type == QSCRIPT_TYPE_NONE || *type == QSCRIPT_TYPE_VOID) {
    messages.Add(QSCRIPT_MSG_ERROR, "'%s' is not a type.", typeText.c_str());
    return false;
  }
  NextToken();
  *name = Token().text;
  if (!tree.IsNameFree(*name)) {
    messages.Add(QSCRIPT_MSG_ERROR, "'%s' already exists as keyword, variable or function.", name->c_str());
    return false;
  }
  if (name->empty() || (*name)[0] != '$') {
    messages.Add(QSCRIPT_MSG_ERROR, "Variable '%s' must start with '$' sign.", name->c_str());
    return false;
  }
  NextToken();
  if (Token().code == QSCRIPT_TOK_LBRACKET) return ParseArraySize(count);
  return true;
}

bool QScript::ParseArraySize(int* count) {
  if (Token().code != QSCRIPT_TOK_LBRACKET) return false;
  NextToken();
  std::unique_ptr<BaseBlock> e(ParseExpression(nullptr));
  if (!e || e->kind != CONSTANT || static_cast<Constant*>(e.get())->type != QSCRIPT_TYPE_INT ||
      Token().code != QSCRIPT_TOK_RBRACKET) {
    messages.Add(QSCRIPT_MSG_ERROR, "Expected constant integer value for array '[i]'.");
    return false;
  }
  const std::string& text = static_cast<Constant*>(e.get())->text;
  // Decimal digits; more than the limit's digits is above the limit.
  int value = 0;
  // Stopping just past the limit keeps value from overflowing, however many digits the text has.
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > MAX_ARRAY_SIZE) break;
  }
  if (value > MAX_ARRAY_SIZE) {
    messages.Add(QSCRIPT_MSG_ERROR, "Arrays are limited to a size of %d.", MAX_ARRAY_SIZE);
    return false;
  }
  // Count 0 already stands for a plain variable, so sizes start at 2.
  if (value < 2) {
    messages.Add(QSCRIPT_MSG_ERROR, "Arrays must be bigger than 1.");
    return false;
  }
  *count = value;
  NextToken();
  return true;
}

// Reads the type, an optional array size, the name, the parameters and the "{". Until
// BeginFunction at the end everything is held by local pointers, so a failure on the way leaves
// the tree untouched.
bool QScript::ParseFunctionDef() {
  NextToken();
  const int type = probe.TypeByName(Token().text.c_str());
  // Only an unknown word is refused: "void" is a valid return type, though no variable can have
  // it.
  if (type == QSCRIPT_TYPE_NONE) {
    messages.Add(QSCRIPT_MSG_ERROR, "Function must have a return type.");
    return false;
  }
  NextToken();
  int count = 0;
  if (Token().code == QSCRIPT_TOK_LBRACKET && !ParseArraySize(&count)) return false;
  const std::string name = Token().text;
  if (!tree.IsNameFree(name)) {
    messages.Add(QSCRIPT_MSG_ERROR, "Function name already in use.");
    return false;
  }
  auto function = std::make_unique<QScriptFunctionInfo>();
  function->resultType = type;
  function->resultCount = count;
  NextToken();
  if (Token().code != QSCRIPT_TOK_LPAREN) {
    messages.Add(QSCRIPT_MSG_ERROR, "Missing '('.");
    return false;
  }
  NextToken();
  if (Token().code != QSCRIPT_TOK_RPAREN) {
    for (;;) {
      int paramType, paramCount;
      std::string paramName;
      if (!ParseDeclaration(false, &paramType, &paramName, &paramCount)) return false;
      auto def = std::make_unique<VariableDef>(paramName, LOCAL, paramType, paramCount);
      // params gives the order and ownedParams the ownership, so the plain pointer has to be taken
      // before def is moved away.
      function->params.push_back(def.get());
      function->ownedParams.push_back(std::move(def));
      if (Token().code == QSCRIPT_TOK_RPAREN) break;
      if (Token().code != QSCRIPT_TOK_COMMA) {
        messages.Add(QSCRIPT_MSG_ERROR, "Expected ',' or ')'.");
        return false;
      }
      // After a comma another parameter must follow: in "(int $a,)" the ")" is read as a type and
      // refused.
      NextToken();
    }
  }
  NextToken();
  if (Token().code != QSCRIPT_TOK_LBRACE) {
    messages.Add(QSCRIPT_MSG_ERROR, "Missing '{'.");
    return false;
  }
  NextToken();
  // Comes before the test for the top level, which would fail here too but with a less exact
  // message.
  if (tree.CurrentFunction()) {
    messages.Add(QSCRIPT_MSG_ERROR, "Function '%s' is inside another function.", name.c_str());
    return false;
  }
  // Only functions at the top level are jumped over by the code around
  // them.
  if (tree.Current() != tree.Root()) {
    messages.Add(QSCRIPT_MSG_ERROR, "Function '%s' must be defined outside braces.", name.c_str());
    return false;
  }
  if (!ScopeRoom()) return false;
  return tree.BeginFunction(name, std::move(function));
}
