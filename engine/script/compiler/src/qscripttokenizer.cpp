/*
 * Turns script text into one current token at a time. Load and LoadText fill the source and end in
 * Rewind, which reads the first token; each Next then skips white space and comments and picks the
 * token by its first character. Position, line counts, code and text carry over from read to read,
 * so Save and Restore copy them together. Names given to AddKeyword change a token's code, while
 * QScriptKeywordClass only classifies a text and touches no state.
 */
#include "qscripttokenizer.h"

#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qos.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct Keyword {
  const char* text;
  int cls;
};

// "while" and "for" share a class, so a caller that must tell them apart has to compare the text.
const Keyword kKeywords[] = {
    {"and", QSCRIPT_KW_AND},       {"or", QSCRIPT_KW_OR},         {"if", QSCRIPT_KW_IF},
    {"while", QSCRIPT_KW_WHILE},   {"for", QSCRIPT_KW_WHILE},     {"else", QSCRIPT_KW_ELSE},
    {"true", QSCRIPT_KW_TRUE},     {"false", QSCRIPT_KW_FALSE},   {"void", QSCRIPT_KW_VOID},
    {"func", QSCRIPT_KW_FUNC},     {"return", QSCRIPT_KW_RETURN}, {"interrupt", QSCRIPT_KW_INTERRUPT},
    {"import", QSCRIPT_KW_IMPORT}, {"shared", QSCRIPT_KW_SHARED},
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$';
}

std::string Upper(const char* s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

}  // namespace

// A keyword beginning with x, y or z would need the range test widened, or it would be turned away
// before the table is searched.
int QScriptKeywordClass(const char* text) {
  // Every keyword begins with a lower-case letter; names mostly with "$".
  if (text[0] < 'a' || text[0] > 'w') return QSCRIPT_KW_NONE;
  for (const Keyword& k : kKeywords)
    if (k.text[0] == text[0] && std::strcmp(k.text, text) == 0) return k.cls;
  return QSCRIPT_KW_NONE;
}

bool QScriptTokenizer::Load(const char* path) {
  fileName = path ? path : "";
  const int64_t size = QFileSize(fileName.c_str());
  // Whole files are read with an int count.
  if (size < 0 || size >= INT_MAX) return false;
  source.clear();
  try {
    source.assign(static_cast<size_t>(size) + 1, 0);
  } catch (const std::bad_alloc&) {
    source.clear();
    return false;
  }
  if (size > 0 && !QReadFile(fileName.c_str(), source.data(), static_cast<int>(size))) {
    source.clear();
    return false;
  }
  Rewind();
  return true;
}

bool QScriptTokenizer::LoadText(const char* name, const char* textIn, size_t size) {
  fileName = name ? name : "";
  source.clear();
  try {
    source.reserve(size + 1);
    source.assign(textIn, textIn + size);
    source.push_back(0);
  } catch (const std::bad_alloc&) {
    source.clear();
    return false;
  }
  Rewind();
  return true;
}

void QScriptTokenizer::FreeText() {
  source.clear();
  source.shrink_to_fit();
  pos = 0;
  lineStart = 0;
}

// Registered names are kept. The first token is read here, so a name registered after loading does
// not change that token's code.
void QScriptTokenizer::Rewind() {
  pos = 0;
  line = 0;
  lineStart = 0;
  joined = 0;
  Next();
}

void QScriptTokenizer::SkipSpace() {
  for (;;) {
    const char c = At(pos);
    if (c == '\t' || c == '\r' || c == ' ') {
      pos++;
    } else if (c == '\n') {
      pos++;
      line++;
      lineStart = pos;
    } else if (c == '#' || (c == '/' && At(pos + 1) == '/')) {
      // The line feed itself is skipped as white space next.
      while (At(pos) != 0 && At(pos) != '\n') pos++;
    } else if (c == '/' && At(pos + 1) == '*') {
      pos += 2;
      while (At(pos) != 0 && !(At(pos) == '*' && At(pos + 1) == '/')) {
        if (At(pos) == '\n') {
          line++;
          lineStart = pos + 1;
        }
        pos++;
      }
      if (At(pos) != 0) pos += 2;
    } else {
      return;
    }
  }
}

// White space is skipped before a token, not after it, so line still belongs to the token just
// read until the next call. A zero byte is not passed: one inside the text ends the source there.
int QScriptTokenizer::Next() {
  SkipSpace();
  text.clear();
  cut = false;
  const char c = At(pos);
  if (c == 0) return code = QSCRIPT_TOK_END;
  const bool twin = At(pos + 1) == '=';
  int single = 0;
  switch (c) {
    case '{':
      single = QSCRIPT_TOK_LBRACE;
      break;
    case '}':
      single = QSCRIPT_TOK_RBRACE;
      break;
    case '[':
      single = QSCRIPT_TOK_LBRACKET;
      break;
    case ']':
      single = QSCRIPT_TOK_RBRACKET;
      break;
    case ';':
      single = QSCRIPT_TOK_SEMICOLON;
      break;
    case '(':
      single = QSCRIPT_TOK_LPAREN;
      break;
    case ')':
      single = QSCRIPT_TOK_RPAREN;
      break;
    case ',':
      single = QSCRIPT_TOK_COMMA;
      break;
    case '|':
      single = QSCRIPT_TOK_BAR;
      break;
    case '&':
      single = QSCRIPT_TOK_AMPERSAND;
      break;
    case '+':
      single = QSCRIPT_TOK_PLUS;
      break;
    case '-':
      single = QSCRIPT_TOK_MINUS;
      break;
    case '^':
      single = QSCRIPT_TOK_CARET;
      break;
    case '~':
      single = QSCRIPT_TOK_TILDE;
      break;
    case '*':
      single = QSCRIPT_TOK_STAR;
      break;
    case '/':
      single = QSCRIPT_TOK_SLASH;
      break;
    case '%':
      single = QSCRIPT_TOK_PERCENT;
      break;
    case '.':
      single = QSCRIPT_TOK_DOT;
      break;
    case '!':
      single = twin ? QSCRIPT_TOK_NOT_EQUAL : QSCRIPT_TOK_NOT;
      break;
    case '=':
      single = twin ? QSCRIPT_TOK_EQUAL : QSCRIPT_TOK_ASSIGN;
      break;
    case '<':
      single = twin ? QSCRIPT_TOK_LESS_EQUAL : QSCRIPT_TOK_LESS;
      break;
    case '>':
      single = twin ? QSCRIPT_TOK_GREATER_EQUAL : QSCRIPT_TOK_GREATER;
      break;
    default:
      break;
  }
  if (single) {
    // Only these four join with a following "=": "<=" is one token, while "+=" comes out as a plus
    // and then an assign.
    const bool two = twin && (c == '!' || c == '=' || c == '<' || c == '>');
    text.assign(source.data() + pos, two ? 2 : 1);
    pos += two ? 2 : 1;
    return code = single;
  }
  if (c == '"') {
    ReadString();
    return code = QSCRIPT_TOK_STRING;
  }
  if (IsDigit(c)) {
    ReadNumber();
    return code;
  }
  // Any other character is taken as the first of a name, even one like "@", so each read moves on.
  ReadName();
  return code;
}

void QScriptTokenizer::Put(char c) {
  if (text.size() < MAX_TEXT)
    text += c;
  else
    cut = true;
}

void QScriptTokenizer::PutRun(size_t from, size_t to) {
  // As Put of each character: what does not fit is cut.
  const size_t n = to - from;
  // The test keeps the unsigned subtraction from wrapping. For a number of 300 digits room is 255:
  // 255 are kept and cut is set, while pos is already past all 300.
  const size_t room = text.size() < MAX_TEXT ? MAX_TEXT - text.size() : 0;
  text.append(source.data() + from, std::min(n, room));
  if (n > room) cut = true;
}

// A dot joins the number only when a digit follows: "12.5" is one decimal, "3.x" an integer, a dot
// and a name, and "1.2.3" the decimal "1.2", a dot and an integer.
void QScriptTokenizer::ReadNumber() {
  size_t start = pos;
  while (IsDigit(At(pos))) pos++;
  PutRun(start, pos);
  code = QSCRIPT_TOK_INTEGER;
  if (At(pos) == '.' && IsDigit(At(pos + 1))) {
    start = pos++;
    while (IsDigit(At(pos))) pos++;
    PutRun(start, pos);
    code = QSCRIPT_TOK_DECIMAL;
  }
}

void QScriptTokenizer::ReadString() {
  pos++;  // the opening quote
  for (;;) {
    const char c = At(pos);
    // The line feed is not consumed, so that SkipSpace counts it; the text so far still comes back
    // as a string token.
    if (c == 0 || c == '\n') return;  // left for the next read
    if (c == '"') {
      pos++;
      return;
    }
    if (c != '\\') {
      Put(c);
      pos++;
      continue;
    }
    const char e = At(pos + 1);
    if (e == 0) {
      pos++;
      return;
    }
    // A backslash before a line feed continues the literal on the next
    // line; the line index stays, so the statement goes on there too, and
    // the line feed is counted apart for the lines the writer is shown.
    if (e == '\n') joined++;
    // Any other escaped character stands for itself, which covers the quote, the backslash and the
    // line feed.
    Put(e == 'n' ? '\n' : e == 't' ? '\t' : e);
    pos += 2;
  }
}

void QScriptTokenizer::ReadName() {
  const size_t start = pos++;
  while (IsNameChar(At(pos))) pos++;
  PutRun(start, pos);
  code = QSCRIPT_TOK_NAME;
  if (keywords.empty()) return;
  // Both sides are in upper case, so the match ignores case while text keeps the source's
  // spelling. Of a name registered twice, the first entry wins.
  const std::string upper = Upper(text.c_str());
  for (size_t i = 0; i < keywords.size(); i++) {
    if (keywords[i] == upper) {
      code = keywordCodes[i];
      return;
    }
  }
}

void QScriptTokenizer::Save(QScriptToken* token) const {
  token->pos = pos;
  token->line = line;
  token->lineStart = lineStart;
  token->joined = joined;
  token->code = code;
  token->text = text;
  token->cut = cut;
}

// The source is not part of the token, so a token has a meaning only with the text it was saved
// from.
void QScriptTokenizer::Restore(const QScriptToken& token) {
  pos = token.pos;
  line = token.line;
  lineStart = token.lineStart;
  joined = token.joined;
  code = token.code;
  text = token.text;
  cut = token.cut;
}

bool QScriptTokenizer::AddKeyword(const char* name, int keywordCode) {
  if (static_cast<int>(keywords.size()) >= MAX_KEYWORDS) return false;
  keywords.push_back(Upper(name ? name : ""));
  keywordCodes.push_back(keywordCode);
  return true;
}

// The pointer holds only until the next AddKeyword, which may move the stored names.
const char* QScriptTokenizer::GetKeyword(int index) const {
  if (index < 0 || index >= static_cast<int>(keywords.size())) return nullptr;
  return keywords[static_cast<size_t>(index)].c_str();
}

// Stops on the ";" without passing it, so a second call stays put and the caller must read on with
// Next.
void QScriptTokenizer::SkipStatement() {
  while (code != QSCRIPT_TOK_SEMICOLON && code != QSCRIPT_TOK_END) Next();
}

// Depth counts braces from the current token on. From the start of "a { b; } c;" it stops at the
// last ";", since the inner one lies at depth 1; from "b } c", already inside a block, it stops at
// c.
void QScriptTokenizer::SkipBlock() {
  int depth = 0;
  while (code != QSCRIPT_TOK_END) {
    if (code == QSCRIPT_TOK_SEMICOLON && depth == 0) return;
    if (code == QSCRIPT_TOK_LBRACE) depth++;
    if (code == QSCRIPT_TOK_RBRACE) {
      if (depth == 0) {
        Next();
        return;
      }
      depth--;
    }
    Next();
  }
}

int QScriptTokenizer::GetInt() const {
  return Eval(text.c_str());
}

void QScriptTokenizer::SetText(const char* newText) {
  text = newText ? newText : "";
  if (text.size() > MAX_TEXT) text.resize(MAX_TEXT);
}

void QScriptTokenizer::Report(const char* message, bool error) {
  if (error)
    std::printf("** Error in line %d: %s\n", line + joined + 1, message);
  else
    qdbg("** Warning in line %d: %s\n", line + joined + 1, message);
  // The line is echoed only when its end lies within 180 characters.
  size_t end = lineStart;
  while (end < lineStart + 180 && At(end) != 0 && At(end) != '\n') end++;
  // A line of exactly 180 characters is still echoed; one of 181 is not, nor is a last line
  // without a line feed.
  if (At(end) == '\n') {
    const std::string echo(source.data() + lineStart, end - lineStart);
    if (error)
      std::printf("=> %s\n", echo.c_str());
    else
      qdbg("=> %s\n", echo.c_str());
  }
  // This comes last because it moves lineStart away from the line to be echoed.
  SkipStatement();
}

void QScriptTokenizer::Warning(const char* message) {
  Report(message, false);
}

void QScriptTokenizer::Error(const char* message) {
  Report(message, true);
}
