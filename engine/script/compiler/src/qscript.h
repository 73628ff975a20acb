// The parser of one compile: reads a source and the sources it imports,
// token by token, into the block tree, and reports what it refuses in its
// message list. It keeps a history of the tokens of the statement it is in,
// so that it can step back to an earlier token whenever an alternative
// fails (a word read as a constant, then as a function call).
//
// The language as it parses (see data/scripts/language.md for script
// writers): a statement ends at ";" or at the end of its line (an expression
// never continues on the next line); equal operators group to the right
// (10 - 2 + 3 is 10 - (2 + 3)); "+" binds before "-", "*" before "/", "or"
// before "and".
//
// Sources are outside input: expressions nested deeper than
// MAX_EXPRESSION_NESTING (array literals, indices and arguments inside each
// other) or whose block tree is deeper than MAX_EXPRESSION_DEPTH, scopes
// nested deeper than MAX_SCOPE_DEPTH, a statement that takes more than
// STATEMENT_WORK steps of the parser, and names or texts longer than 255
// characters are refused with an error, so that no source can exhaust the
// native stack or keep the compiler busy for long. Imports are followed
// without recursion, at most MAX_IMPORTS deep.
//
// Thread: the one that compiles.
#pragma once

#include <engine/script/qscriptcompblocks.h>
#include <engine/script/qscriptheader.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "qscriptblocktree.h"
#include "qscriptmessages.h"
#include "qscripttokenizer.h"
#include "qscripttypeprobe.h"

class QScriptExFuncCallbacks;
class QScriptExFuncInterpreter;
class QScriptTypeRegistry;

// Normalises an import path: "\" becomes "/", and each "/.." removes the
// component before it ("a/b/../c" gives "a/c", "a/../../b" gives "../b").
std::string QScriptNormalisePath(const std::string& path);

class QScript {
 public:
  static constexpr int MAX_IMPORTS = 500;
  static constexpr int MAX_SCOPE_DEPTH = 200;
  static constexpr int MAX_EXPRESSION_NESTING = 32;
  static constexpr int MAX_EXPRESSION_DEPTH = 200;
  static constexpr int MAX_EXPRESSION_ITEMS = 512;
  static constexpr int STATEMENT_WORK = 200000;
  static constexpr int MAX_ARRAY_SIZE = 100;

  // The type probe may be lent (a compiler keeps one, and its answers, for
  // all its compiles); without one the script makes its own.
  QScript(const QScriptHeader& header, QScriptExFuncInterpreter* functions_,
          QScriptExFuncCallbacks* callbacks, QScriptTypeRegistry* types,
          QScriptTypeProbe* lentProbe = nullptr);
  ~QScript();
  QScript(const QScript&) = delete;
  QScript& operator=(const QScript&) = delete;

  // Reads and parses a source file; true without errors.
  bool LoadScript(const char* path);
  // The same for a source in memory; name stands for its path (imports are
  // found beside it).
  bool LoadSource(const char* name, const char* text, size_t size);
  std::string GetMessages() const { return messages.GetText(); }
  QScriptMessages& Messages() { return messages; }
  QScriptBlockTree& Tree() { return tree; }
  QScriptTypeProbe& Probe() { return probe; }
  void PrintTree() const { tree.PrintTree(); }

  // Where the parser is, for messages.
  bool HasSource() const { return !tokenizers.empty(); }
  int CurrentLine() const;
  std::string CurrentFile() const;

  // --- Parsing (each leaves the current token as its comment says) -----
  bool Parse();
  // One token or statement of the program loop; false when the parse must
  // end with failure.
  bool ParseStep();
  // The source files of the blocks' lines (QScriptCompBlocks::BaseBlock::file indexes it).
  const std::vector<std::string>& LineFiles() const { return lineFiles; }
  // A statement from the current token; cls below 0: classify it first.
  bool ParseStatement(int cls);
  bool ParseDeclaration(bool shared, int* type, std::string* name, int* count);
  bool ParseArraySize(int* count);
  bool ParseFunctionDef();
  // The root of an expression (initial: its first operand, taken), or null
  // with messages; leaves the current token after the expression. An
  // argument of an external function ends where an operand follows an
  // operand ("find $text $key"); elsewhere that is an invalid operation.
  QScriptCompBlocks::BaseBlock* ParseExpression(QScriptCompBlocks::BaseBlock* initial, bool argument = false);
  // Leaves the current token on the last token it used.
  QScriptCompBlocks::BaseBlock* ParseOperand();
  // Indices after "." or "["; empty with no error when neither follows.
  // Leaves the current token on the last token it used.
  bool ParseSwizzle(QScriptCompBlocks::BlockList* list);
  // A call of a script function: appended to the current scope.
  bool ParseFunctionCall(QScriptFunctionInfo* function, const std::string& name);
  QScriptCompBlocks::BaseBlock* ParseExternalCall();

  // The number of values a block leaves on the stack.
  static int ElementCount(const QScriptCompBlocks::BaseBlock* block);
  bool CheckArraySizes(QScriptCompBlocks::BaseBlock* block) { return ArraySize(block) >= 0; }
  bool CheckConversions(QScriptCompBlocks::BaseBlock* block);
  // The keyword class of a token's text, 0 for a type name.
  int TokenClass(const QScriptToken& token) const;

  // --- Tokens ------------------------------------------------------------
  const QScriptToken& Token() const { return history[static_cast<size_t>(index)]; }
  int TokenIndex() const { return index; }
  void NextToken();
  // Below 0: one token back (not before the first).
  void SetToken(int i);

 private:
  bool SourcePath(const char* pathIn, std::string* p);
  QScriptTokenizer* Tokenizer() const { return tokenizers.empty() ? nullptr : tokenizers.back().get(); }
  bool Load(QScriptTokenizer* tokenizer, bool loaded, const std::string& path);
  void StartHistory();
  void NoteToken(const QScriptToken& token);
  void TrimHistory();
  // Deletes the finished source; false when none remains.
  bool PopSource();
  // Ends the statement: every further parse step fails at once, and the
  // program loop reports the reason.
  void Refuse(const char* reason);
  bool Refused() const { return !refusal.empty(); }
  bool Work();
  bool ScopeRoom();
  bool FinishTree();

  bool ParseStepBody();
  // The index of a file in lineFiles, added when new.
  int FileIndex(const std::string& file);
  // Names the operator and the two types of a type mismatch in the tree.
  void ReportTypeMismatch(QScriptCompBlocks::BaseBlock* root);
  // The source file a block's statement came from ("NONE" for blocks the compiler added).
  std::string BlockFile(const QScriptCompBlocks::BaseBlock* block) const;
  // Keeps one origin per open scope: the statement (line, file) that opened it.
  void NoteScopes(int line, const std::string& file);
  bool ParseImport();
  void AddExpressionStatement(QScriptCompBlocks::BaseBlock* expression);
  // Whether a parsed condition is one value with a truth value (not an
  // array, a text or nothing); otherwise reports the statement's message
  // ("Invalid 'if' condition.", "Invalid condition.") with why.
  bool CheckCondition(QScriptCompBlocks::BaseBlock* condition, const char* message);
  // A type's name as a message shows it: "void" for the result of a call
  // that gives no value (no registered type has it).
  std::string MessageTypeName(int type) const;
  QScriptCompBlocks::BaseBlock* ParseArrayLiteral(int type);
  QScriptCompBlocks::VariableCall* CallOf(QScriptCompBlocks::VariableDef* def) const;
  // Signs, increments and compound assignments; false when a copy fails.
  bool Rewrite(QScriptCompBlocks::BlockList& items);
  QScriptCompBlocks::BaseBlock* BuildTree(QScriptCompBlocks::BlockList& items);
  bool CheckTree(QScriptCompBlocks::BaseBlock* root);
  int ArraySize(QScriptCompBlocks::BaseBlock* block);
  bool ConvertIndices(QScriptCompBlocks::BlockList& indices);
  void ExpectedMessage(const std::string& prefix);

  QScriptMessages messages;
  std::vector<std::unique_ptr<QScriptTokenizer>> tokenizers;  // the importing file below the imported one
  std::string path;
  std::vector<QScriptToken> history;
  int index = 0;
  std::unique_ptr<QScriptTypeProbe> ownProbe;  // when none was lent
  QScriptTypeProbe& probe;
  QScriptBlockTree tree;
  QScriptExFuncInterpreter* functions;

  int nesting = 0;  // ParseExpression calls open
  int work = 0;     // parser steps of the current statement
  std::string refusal;
  // A token longer than the text limit: where, for the message.
  bool cutSeen = false;
  int cutLine = 0;
  std::string cutFile;
  std::string cutText;
  struct ScopeOrigin {
    int line;
    std::string file;
  };
  std::vector<ScopeOrigin> scopeOrigins;
  std::vector<std::string> lineFiles;
};
