// Reads a script source (".vsx") into tokens: punctuation, operators,
// numbers, string literals and names, with "#" and "//" line comments and
// "/* */" block comments. The whole source is held in memory with a
// terminating zero byte; tokens are read on demand.
//
// Sources are outside input (they come with tracks and cars): every read
// stops at the terminating zero, and a name, number or string literal
// longer than MAX_TEXT characters is cut to MAX_TEXT and flagged on its
// token (the compiler refuses the source).
//
// Thread: the one that compiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Token codes. 1016 and 1017 are reserved: the tokenizer never produces
// them.
enum : int {
  QSCRIPT_TOK_END = 1000,
  QSCRIPT_TOK_LBRACE = 1001,
  QSCRIPT_TOK_RBRACE = 1002,
  QSCRIPT_TOK_LBRACKET = 1003,
  QSCRIPT_TOK_RBRACKET = 1004,
  QSCRIPT_TOK_SEMICOLON = 1005,
  QSCRIPT_TOK_LPAREN = 1006,
  QSCRIPT_TOK_RPAREN = 1007,
  QSCRIPT_TOK_COMMA = 1008,
  QSCRIPT_TOK_NOT = 1009,
  QSCRIPT_TOK_ASSIGN = 1010,
  QSCRIPT_TOK_STRING = 1012,
  QSCRIPT_TOK_NAME = 1013,
  QSCRIPT_TOK_BAR = 1014,
  QSCRIPT_TOK_AMPERSAND = 1015,
  QSCRIPT_TOK_OROR = 1016,
  QSCRIPT_TOK_ANDAND = 1017,
  QSCRIPT_TOK_PLUS = 1018,
  QSCRIPT_TOK_MINUS = 1019,
  QSCRIPT_TOK_CARET = 1020,
  QSCRIPT_TOK_INTEGER = 1021,
  QSCRIPT_TOK_DECIMAL = 1022,
  QSCRIPT_TOK_TILDE = 1023,
  QSCRIPT_TOK_STAR = 1024,
  QSCRIPT_TOK_SLASH = 1025,
  QSCRIPT_TOK_PERCENT = 1026,
  QSCRIPT_TOK_DOT = 1027,
  QSCRIPT_TOK_EQUAL = 1028,
  QSCRIPT_TOK_NOT_EQUAL = 1029,
  QSCRIPT_TOK_LESS = 1030,
  QSCRIPT_TOK_GREATER = 1031,
  QSCRIPT_TOK_LESS_EQUAL = 1032,
  QSCRIPT_TOK_GREATER_EQUAL = 1033,
};

// Keyword classes of a token text (exact, case-sensitive): 1 "and", 2 "or",
// 3 "if", 4 "while" and "for", 5 "else", 6 "true", 7 "false", 8 "void",
// 9 "func", 10 "return", 11 "interrupt", 12 "import", 13 "shared", 14
// anything else.
enum : int {
  QSCRIPT_KW_AND = 1,
  QSCRIPT_KW_OR = 2,
  QSCRIPT_KW_IF = 3,
  QSCRIPT_KW_WHILE = 4,
  QSCRIPT_KW_ELSE = 5,
  QSCRIPT_KW_TRUE = 6,
  QSCRIPT_KW_FALSE = 7,
  QSCRIPT_KW_VOID = 8,
  QSCRIPT_KW_FUNC = 9,
  QSCRIPT_KW_RETURN = 10,
  QSCRIPT_KW_INTERRUPT = 11,
  QSCRIPT_KW_IMPORT = 12,
  QSCRIPT_KW_SHARED = 13,
  QSCRIPT_KW_NONE = 14,
};
int QScriptKeywordClass(const char* text);

// The tokenizer's state after one token: restoring it puts the tokenizer
// back exactly there (the parser backtracks this way).
struct QScriptToken {
  size_t pos = 0;        // read position, after the token
  int line = 0;          // 0-based line of that position
  size_t lineStart = 0;  // start of that line
  // Line feeds inside continued string literals before that position: the
  // statement goes on over them, so they do not count in line, but the
  // writer's line of the position is line + joined.
  int joined = 0;
  int code = QSCRIPT_TOK_END;
  std::string text;  // at most MAX_TEXT characters; "" at the end
  bool cut = false;  // the text was longer than MAX_TEXT
  // 0-based line of the position as the writer counts the file's lines.
  int WriterLine() const { return line + joined; }
};

class QScriptTokenizer {
 public:
  static constexpr int MAX_TEXT = 255;
  static constexpr int MAX_KEYWORDS = 128;

  QScriptTokenizer() = default;
  QScriptTokenizer(const QScriptTokenizer&) = delete;
  QScriptTokenizer& operator=(const QScriptTokenizer&) = delete;

  // Reads the whole file and the first token; false when it cannot be
  // read.
  bool Load(const char* path);
  // The same over text in memory; name stands for the file name.
  bool LoadText(const char* name, const char* text, size_t size);
  // Reads one token; answers its code. At the end of the text the code is
  // QSCRIPT_TOK_END with an empty text, again on every further read.
  int Next();
  void Save(QScriptToken* token) const;
  void Restore(const QScriptToken& token);
  // Back to the start of the source, with the first token read.
  void Rewind();

  // Registered names are matched in upper case and give their code. False
  // when MAX_KEYWORDS are registered.
  bool AddKeyword(const char* name, int code);
  // The stored (upper-case) name; null outside 0 to count - 1.
  const char* GetKeyword(int index) const;

  // Reads tokens up to ";" or the end.
  void SkipStatement();
  // Reads tokens up to a ";" outside braces, or past the "}" that closes the
  // block it is in.
  void SkipBlock();
  // Report a problem at the current line (warning through qdbg, error on
  // standard output) with the line echoed, then skip the statement.
  void Warning(const char* text);
  void Error(const char* text);

  int GetCode() const { return code; }
  const std::string& GetText() const { return text; }
  bool TextWasCut() const { return cut; }
  // The text read as an integer expression (Eval).
  int GetInt() const;
  void SetText(const char* newText);
  // 0-based line of the read position (a continued string literal keeps
  // it), and that line as the writer counts the file's lines.
  int GetLine() const { return line; }
  int GetWriterLine() const { return line + joined; }
  const std::string& GetFileName() const { return fileName; }
  // Frees the source text (the tokenizer then reads only the end).
  void FreeText();

 private:
  char At(size_t i) const { return i < source.size() ? source[i] : 0; }
  void SkipSpace();
  // Appends to the text up to MAX_TEXT characters; beyond, marks it cut.
  void Put(char c);
  // The source's characters from..to (exclusive), as Put of each.
  void PutRun(size_t from, size_t to);
  void ReadNumber();
  void ReadString();
  void ReadName();
  void Report(const char* message, bool error);

  int code = QSCRIPT_TOK_END;
  std::string text;
  bool cut = false;
  std::vector<std::string> keywords;
  std::vector<int> keywordCodes;
  std::vector<char> source;  // the text and a terminating zero
  size_t pos = 0;
  int line = 0;
  size_t lineStart = 0;
  int joined = 0;
  std::string fileName;
};
