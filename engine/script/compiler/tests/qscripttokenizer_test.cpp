/*
 * Feeds short script sources from memory to QScriptTokenizer and to the keyword lookup and
 * compares what comes back. LoadText already makes the first token current, so the tests look at a
 * token before they call Next, and QSCRIPT_TOK_END marks where a source stops. The plain token
 * rows go through a helper that flattens a source into a list. The other tests drive a tokenizer
 * by hand, because they depend on state kept between calls: the saved position, the two line
 * counts, the cut flag and the registered keywords.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include "qscripttokenizer.h"

namespace {

// An owned copy of the current token, so that it outlives the next call of Next and whole lists
// can be compared at once.
struct Tok {
  int code;
  std::string text;
  int line;
  // The line takes part in the comparison, so a token with the right text on the wrong line fails
  // its row.
  bool operator==(const Tok& o) const { return code == o.code && text == o.text && line == o.line; }
};

// GoogleTest finds this operator by argument lookup and prints readable tokens when two lists
// differ; it has to stay in the namespace of Tok.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.code << " '" << t.text << "' line " << t.line << "}";
}

// Every token of a source up to the end.
std::vector<Tok> Tokens(const std::string& source) {
  QScriptTokenizer t;
  // EXPECT and not ASSERT, since ASSERT returns without a value and so does not compile in a
  // function that returns a list.
  EXPECT_TRUE(t.LoadText("t.vsx", source.data(), source.size()));
  std::vector<Tok> out;
  // The cap of 1000 tokens ends the loop even if a broken tokenizer never reports the end; the
  // test then fails instead of hanging.
  while (t.GetCode() != QSCRIPT_TOK_END && out.size() < 1000) {
    out.push_back({t.GetCode(), t.GetText(), t.GetLine()});
    t.Next();
  }
  return out;
}

TEST(QScriptTokenizer, TokensOfTheLanguage) {
  struct Row {
    const char* source;
    std::vector<Tok> tokens;
  };
  // Line indexes count from 0. A dot joins a number only when a digit follows and the number has
  // no dot yet: "12." gives 12 and a dot, and "1.2.3" gives 1.2, a dot and 3. An unclosed block
  // comment swallows the rest of the source without yielding a token.
  const Row rows[] = {
      {"12.5", {{QSCRIPT_TOK_DECIMAL, "12.5", 0}}},
      {"12.", {{QSCRIPT_TOK_INTEGER, "12", 0}, {QSCRIPT_TOK_DOT, ".", 0}}},
      {"1.2.3", {{QSCRIPT_TOK_DECIMAL, "1.2", 0}, {QSCRIPT_TOK_DOT, ".", 0}, {QSCRIPT_TOK_INTEGER, "3", 0}}},
      {"-3", {{QSCRIPT_TOK_MINUS, "-", 0}, {QSCRIPT_TOK_INTEGER, "3", 0}}},
      {"x#comment ; y\nz", {{QSCRIPT_TOK_NAME, "x", 0}, {QSCRIPT_TOK_NAME, "z", 1}}},
      {"x // c\r\ny", {{QSCRIPT_TOK_NAME, "x", 0}, {QSCRIPT_TOK_NAME, "y", 1}}},
      {"a/*\n\n*/b", {{QSCRIPT_TOK_NAME, "a", 0}, {QSCRIPT_TOK_NAME, "b", 2}}},
      {"a / b", {{QSCRIPT_TOK_NAME, "a", 0}, {QSCRIPT_TOK_SLASH, "/", 0}, {QSCRIPT_TOK_NAME, "b", 0}}},
      {"a /* never closed\n b", {{QSCRIPT_TOK_NAME, "a", 0}}},
      // A string ends at the line's end; the line feed is white space.
      {"\"abc\nd", {{QSCRIPT_TOK_STRING, "abc", 0}, {QSCRIPT_TOK_NAME, "d", 1}}},
      {"\"a\\\"b\" \"c\\\\d\"", {{QSCRIPT_TOK_STRING, "a\"b", 0}, {QSCRIPT_TOK_STRING, "c\\d", 0}}},
      {"\"a\\nb\\tc\\qd\"", {{QSCRIPT_TOK_STRING, "a\nb\tcqd", 0}}},
      // A backslash before the line feed continues the literal; the line
      // index stays.
      {"\"a\\\nb\" c", {{QSCRIPT_TOK_STRING, "a\nb", 0}, {QSCRIPT_TOK_NAME, "c", 0}}},
      {"\"abc\\", {{QSCRIPT_TOK_STRING, "abc", 0}}},
      {"\"\"", {{QSCRIPT_TOK_STRING, "", 0}}},
      {"AND If While",
       {{QSCRIPT_TOK_NAME, "AND", 0}, {QSCRIPT_TOK_NAME, "If", 0}, {QSCRIPT_TOK_NAME, "While", 0}}},
      {"a$b $c x_1",
       {{QSCRIPT_TOK_NAME, "a$b", 0}, {QSCRIPT_TOK_NAME, "$c", 0}, {QSCRIPT_TOK_NAME, "x_1", 0}}},
      {"!= ! <= < == = >= >",
       {{QSCRIPT_TOK_NOT_EQUAL, "!=", 0},
        {QSCRIPT_TOK_NOT, "!", 0},
        {QSCRIPT_TOK_LESS_EQUAL, "<=", 0},
        {QSCRIPT_TOK_LESS, "<", 0},
        {QSCRIPT_TOK_EQUAL, "==", 0},
        {QSCRIPT_TOK_ASSIGN, "=", 0},
        {QSCRIPT_TOK_GREATER_EQUAL, ">=", 0},
        {QSCRIPT_TOK_GREATER, ">", 0}}},
      {"{}[];(),|&+^~*%",
       {{QSCRIPT_TOK_LBRACE, "{", 0},
        {QSCRIPT_TOK_RBRACE, "}", 0},
        {QSCRIPT_TOK_LBRACKET, "[", 0},
        {QSCRIPT_TOK_RBRACKET, "]", 0},
        {QSCRIPT_TOK_SEMICOLON, ";", 0},
        {QSCRIPT_TOK_LPAREN, "(", 0},
        {QSCRIPT_TOK_RPAREN, ")", 0},
        {QSCRIPT_TOK_COMMA, ",", 0},
        {QSCRIPT_TOK_BAR, "|", 0},
        {QSCRIPT_TOK_AMPERSAND, "&", 0},
        {QSCRIPT_TOK_PLUS, "+", 0},
        {QSCRIPT_TOK_CARET, "^", 0},
        {QSCRIPT_TOK_TILDE, "~", 0},
        {QSCRIPT_TOK_STAR, "*", 0},
        {QSCRIPT_TOK_PERCENT, "%", 0}}},
      // "||" and "&&" are two tokens each.
      {"||&&",
       {{QSCRIPT_TOK_BAR, "|", 0},
        {QSCRIPT_TOK_BAR, "|", 0},
        {QSCRIPT_TOK_AMPERSAND, "&", 0},
        {QSCRIPT_TOK_AMPERSAND, "&", 0}}},
      // Bytes that are neither white space nor punctuation start names.
      {"\x01x @y \xe9t",
       {{QSCRIPT_TOK_NAME, "\x01x", 0}, {QSCRIPT_TOK_NAME, "@y", 0}, {QSCRIPT_TOK_NAME, "\xe9t", 0}}},
      {"", {}},
      {" \t\r\n ", {}},
  };
  // The source converts to a string up to its first zero byte, so a row here cannot hold a zero
  // inside its text.
  for (const Row& row : rows) EXPECT_EQ(Tokens(row.source), row.tokens) << row.source;
}

TEST(QScriptTokenizer, AContinuedStringKeepsTheLineIndexButNotTheWritersLine) {
  struct Row {
    const char* source;
    std::vector<int> lines, writerLines;
  };
  const Row rows[] = {
      {"\"a\\\nb\" c\nd", {0, 0, 1}, {1, 1, 2}},
      {"\"a\\\nb\\\nc\" x", {0, 0}, {2, 2}},
      {"x \"a\\nb\" y", {0, 0, 0}, {0, 0, 0}},
      {"\"a\\\n\"\n/*\n*/ \"b\\\nc\" z", {0, 2, 2}, {1, 4, 4}},
  };
  for (const Row& row : rows) {
    QScriptTokenizer t;
    ASSERT_TRUE(t.LoadText("t.vsx", row.source, std::strlen(row.source)));
    std::vector<int> lines, writerLines;
    for (; t.GetCode() != QSCRIPT_TOK_END; t.Next()) {
      lines.push_back(t.GetLine());
      writerLines.push_back(t.GetWriterLine());
      QScriptToken saved;
      // Saving in the middle of the walk must not move the tokenizer, or the lists compared below
      // would come out short.
      t.Save(&saved);
      EXPECT_EQ(saved.WriterLine(), t.GetWriterLine());
    }
    EXPECT_EQ(lines, row.lines) << row.source;
    EXPECT_EQ(writerLines, row.writerLines) << row.source;
  }
  // Restoring a token restores its writer's line; rewinding starts anew.
  QScriptTokenizer t;
  const char* source = "\"a\\\nb\" c";
  ASSERT_TRUE(t.LoadText("t.vsx", source, std::strlen(source)));
  QScriptToken first;
  t.Save(&first);
  t.Next();
  t.Restore(first);
  EXPECT_EQ(t.GetWriterLine(), 1);
  t.Rewind();
  // Rewinding reads the string again and counts its one continuation again; a count kept from
  // before would give 2.
  EXPECT_EQ(t.GetWriterLine(), 1);
  ASSERT_TRUE(t.LoadText("t.vsx", "x", 1));
  EXPECT_EQ(t.GetWriterLine(), 0);
}

TEST(QScriptTokenizer, TheEndIsReadAgainAndAgain) {
  QScriptTokenizer t;
  ASSERT_TRUE(t.LoadText("t.vsx", "x", 1));
  EXPECT_EQ(t.Next(), QSCRIPT_TOK_END);
  EXPECT_EQ(t.Next(), QSCRIPT_TOK_END);
  EXPECT_EQ(t.GetText(), "");
  // A zero byte ends the source wherever it is.
  const char withZero[] = {'a', ' ', 0, ' ', 'b'};
  // The size is passed explicitly, so the bytes behind the zero are inside the source, yet "b" is
  // never reached.
  ASSERT_TRUE(t.LoadText("t.vsx", withZero, sizeof(withZero)));
  EXPECT_EQ(t.GetText(), "a");
  EXPECT_EQ(t.Next(), QSCRIPT_TOK_END);
}

TEST(QScriptTokenizer, KeywordClassesAreExactAndCaseSensitive) {
  struct Row {
    const char* text;
    int cls;
  };
  // Class 14 is the answer for whatever is no keyword: other case ("AND"), a keyword with more
  // behind it ("ifx") and the empty text. "while" and "for" share class 4.
  const Row rows[] = {{"and", 1},     {"or", 2},         {"if", 3},      {"while", 4},   {"for", 4},
                      {"else", 5},    {"true", 6},       {"false", 7},   {"void", 8},    {"func", 9},
                      {"return", 10}, {"interrupt", 11}, {"import", 12}, {"shared", 13}, {"AND", 14},
                      {"If", 14},     {"do", 14},        {"int", 14},    {"", 14},       {"ifx", 14}};
  for (const Row& row : rows) EXPECT_EQ(QScriptKeywordClass(row.text), row.cls) << row.text;
}

TEST(QScriptTokenizer, LongTextsAreCutAndFlagged) {
  // Each of the three texts has 300 characters that count, the string's quotes left out, against a
  // limit of 255.
  const std::string longName = "$" + std::string(299, 'n');
  const std::string longString = "\"" + std::string(300, 's') + "\"";
  const std::string longNumber = std::string(300, '7');
  for (const std::string& text : {longName, longString, longNumber}) {
    const std::string source = text + " next";
    QScriptTokenizer t;
    ASSERT_TRUE(t.LoadText("t.vsx", source.data(), source.size()));
    EXPECT_EQ(t.GetText().size(), 255u) << text.substr(0, 5);
    EXPECT_TRUE(t.TextWasCut());
    // The rest of the long token is passed over, not read as tokens.
    EXPECT_EQ(t.Next(), QSCRIPT_TOK_NAME);
    EXPECT_EQ(t.GetText(), "next");
    // The flag belongs to the current token, so reading a short one clears it.
    EXPECT_FALSE(t.TextWasCut());
  }
  // Exactly 255 characters still fit; only a longer text sets the flag.
  const std::string exact = std::string(255, 'x');
  QScriptTokenizer t;
  ASSERT_TRUE(t.LoadText("t.vsx", exact.data(), exact.size()));
  EXPECT_EQ(t.GetText(), exact);
  EXPECT_FALSE(t.TextWasCut());
}

TEST(QScriptTokenizer, SaveAndRestoreReturnExactlyThere) {
  const std::string source = "a b\n c /* x\n */ d";
  QScriptTokenizer t;
  ASSERT_TRUE(t.LoadText("t.vsx", source.data(), source.size()));
  t.Next();
  QScriptToken saved;
  t.Save(&saved);
  EXPECT_EQ(saved.text, "b");
  t.Next();
  t.Next();
  EXPECT_EQ(t.GetText(), "d");
  EXPECT_EQ(t.GetLine(), 2);
  t.Restore(saved);
  EXPECT_EQ(t.GetText(), "b");
  EXPECT_EQ(t.GetLine(), 0);
  EXPECT_EQ(t.Next(), QSCRIPT_TOK_NAME);
  EXPECT_EQ(t.GetText(), "c");
  EXPECT_EQ(t.GetLine(), 1);
  t.Rewind();
  EXPECT_EQ(t.GetText(), "a");
}

TEST(QScriptTokenizer, RegisteredKeywordsMatchInUpperCase) {
  QScriptTokenizer t;
  // Registered before loading, because LoadText reads the first token at once and "Loop" must
  // already be known then. Unlike the language's own keywords these ignore case, but the whole
  // word must match, so "loops" stays a name.
  EXPECT_TRUE(t.AddKeyword("loop", 2000));
  EXPECT_STREQ(t.GetKeyword(0), "LOOP");
  EXPECT_EQ(t.GetKeyword(1), nullptr);
  EXPECT_EQ(t.GetKeyword(-1), nullptr);
  const std::string source = "Loop loop loops";
  ASSERT_TRUE(t.LoadText("t.vsx", source.data(), source.size()));
  EXPECT_EQ(t.GetCode(), 2000);
  EXPECT_EQ(t.Next(), 2000);
  EXPECT_EQ(t.Next(), QSCRIPT_TOK_NAME);
  // Starts at 1 because "loop" holds the first place. The same word is accepted repeatedly and
  // takes a place each time, so the table is full after this loop.
  for (int i = 1; i < QScriptTokenizer::MAX_KEYWORDS; i++) EXPECT_TRUE(t.AddKeyword("k", 3000 + i));
  EXPECT_FALSE(t.AddKeyword("one too many", 9));
}

TEST(QScriptTokenizer, SkippingStatementsAndBlocks) {
  struct Row {
    const char* source;
    bool block;
    const char* after;  // the current token's text afterwards
  };
  // The semicolon that ends a skip stays current, while an unmatched closing brace is passed. In
  // "a { b } } c" the first closing brace pairs with the opening one and the second ends the
  // block, which leaves "c". An empty text means the skip ran to the end.
  const Row rows[] = {
      {"a b ; c", false, ";"}, {"a b", false, ""},   {"a { b ; } ; c", true, ";"},
      {"a ; b", true, ";"},    {"b } c", true, "c"}, {"a { b } } c", true, "c"},
  };
  for (const Row& row : rows) {
    QScriptTokenizer t;
    ASSERT_TRUE(t.LoadText("t.vsx", row.source, std::string(row.source).size()));
    if (row.block)
      t.SkipBlock();
    else
      t.SkipStatement();
    EXPECT_EQ(t.GetText(), row.after) << row.source;
  }
}

TEST(QScriptTokenizer, GetIntEvaluatesTheText) {
  QScriptTokenizer t;
  ASSERT_TRUE(t.LoadText("t.vsx", "42", 2));
  EXPECT_EQ(t.GetInt(), 42);
  // SetText replaces the text of the current token without reading on, and GetInt works from that
  // text, hexadecimal included. The limit of 255 characters holds here too.
  t.SetText("0x10");
  EXPECT_EQ(t.GetInt(), 16);
  t.SetText(std::string(400, '1').c_str());
  EXPECT_EQ(t.GetText().size(), 255u);
}

}  // namespace

namespace {

TEST(QScriptTokenizer, AWarningNamesTheLineEchoesItAndSkipsTheStatement) {
  ReportCapture reports;
  const std::string source = "x\na b ; c\n";
  QScriptTokenizer t;
  ASSERT_TRUE(t.LoadText("t.vsx", source.data(), source.size()));
  t.Next();
  t.Warning("odd");
  std::string all;
  // Joined into one text so that the checks don't depend on how the report is split into pieces.
  for (const std::string& line : reports.Debug()) all += line;
  EXPECT_NE(all.find("** Warning in line 2: odd"), std::string::npos) << all;
  EXPECT_NE(all.find("=> a b ; c"), std::string::npos) << all;
  // The echo shows the whole source line, but the skip stops at the semicolon, so "c" is still to
  // be read.
  EXPECT_EQ(t.GetText(), ";");
}

}  // namespace
