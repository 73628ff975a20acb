/*
 * Checks Eval(), which turns a text into an int, through tables that pair a text with the value it
 * must give. The tests go from single numbers to operators, unary signs, unreadable text, a null
 * pointer and very long input. Arithmetic wraps at 32 bits, division by zero gives 0, and reading
 * stops at the first character that doesn't fit, keeping what was read before it. A failing row
 * prints its text, so it can be found in the table.
 */
#include <gtest/gtest.h>

#include <tessel/qeval.h>
#include <string>

#include <testkit/reportcapture.h>

// A prefix picks the base: 0x or $ for hex, # for binary, a leading 0 for octal. "08" gives 0
// because 8 is no octal digit, so reading ends after the 0.
TEST(QEval, NumberForms) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"0x1F", 31},       {"$1f", 31},
      {"#11111", 31},     {"037", 31},
      {"31", 31},         {"0X1f", 31},
      {"010", 8},         {"08", 0},
      {"0", 0},           {"$", 0},
      {"#", 0},           {"4294967297", 1},  // wraps at 32 bits
      {"0xFFFFFFFF", -1}, {"2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// Plain decimal numbers (the common value) give what the full expression
// reader gives for the same text in parentheses, wrapping included.
TEST(QEval, PlainNumbersReadLikeExpressions) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"7", 7},
      {" 12 ", 12},
      {"-5", -5},
      {"  -40  ", -40},
      {"4294967295", -1},
      {"4294967296", 0},
      {"-2147483648", -2147483647 - 1},
      {"99999999999", 1215752191},
      {"- 5", -5},
      {"5 x 2", 10},
      {"-", 0},
      {"5a", 5},
      {"05", 5},
      {"1 2", 1},
      {"\t5", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.text), c.want) << c.text;
    EXPECT_EQ(Eval(c.text), Eval(("(" + std::string(c.text) + ")").c_str())) << c.text;
  }
}

// The order is not that of C: "6^3&1" is (6^3)&1 = 5&1 = 1, where C would give 6^(3&1) = 7.
TEST(QEval, OperatorsAndPrecedence) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"2+3*4", 14},
      {"1|2&3", 3},
      {"6^3&1", 1},
      {"1024*768", 786432},
      {"3x4", 12},
      {"$FF|$100", 511},
      {"7/2", 3},
      {"-7/2", -3},
      {"7%3", 1},
      {"-7%3", -1},
      {"10/0", 0},
      {"10%0", 0},
      {"(1+2)*3", 9},
      {"2*(3+4)", 14},
      {"10-2-3", 5},
      {"100/10/5", 2},
      {"2147483647+1", -2147483647 - 1},
      {"65536*65536", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// Unary operators bind to the operand right after them, as in C.
TEST(QEval, UnaryOperatorsBindToTheNextOperand) {
  // If a minus took in the whole rest, "2*-3+1" would be 2*-(3+1) = -8 instead of -5.
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"-1", -1},      {"-2+3", 1}, {"2*-3+1", -5}, {"(-2)+3", 1}, {"-(2+3)", -5}, {"~0", -1},
      {"~0&255", 255}, {"+5", 5},   {"--4", 4},     {"-$10", -16}, {"3--2", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.want) << c.text;
}

// A missing right operand counts as the left value again: "1+" is 1+1 = 2 and "2*a" is 2*2 = 4.
TEST(QEval, UnreadableTextGivesZeroOrThePartBefore) {
  // Whether a digit of the text was read tells a 0 of the text from a
  // text that holds no number.
  struct Case {
    const char* text;
    int want;
    bool read;
  } cases[] = {
      {"?", 0, false},
      {"abc", 0, false},
      {"", 0, false},
      {"5a", 5, true},
      {"1 2", 1, true},
      {"(1+2", 3, true},
      {"1+", 2, true},
      {" 7", 7, true},
      {"\t7", 0, false},
      {" 1 + 2 ", 3, true},
      {"-", 0, false},
      {"()", 0, false},
      {"$", 0, false},
      {"2*a", 4, true},
      {"1.5", 1, true},
      {"0", 0, true},
      {"$4", 4, true},
      {"4 ; note", 4, true},
      {"-2147483648/-1", -2147483647 - 1, true},
      {"-2147483648%-1", 0, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected flag, so a call that leaves it unset fails in either
    // case.
    bool read = !c.read;
    EXPECT_EQ(Eval(c.text), c.want) << "'" << c.text << "'";
    EXPECT_EQ(Eval(c.text, &read), c.want) << "'" << c.text << "'";
    EXPECT_EQ(read, c.read) << "'" << c.text << "'";
  }
}

TEST(QEval, NullPointerIsReported) {
  ReportCapture cap;
  EXPECT_EQ(Eval(nullptr), 0);
  EXPECT_TRUE(cap.Reported("Eval() is passed 0-pointer"));
}

TEST(QEval, DeepOrLongInputIsSafe) {
  std::string deep(100000, '(');
  deep += "1";
  EXPECT_EQ(Eval(deep.c_str()), 0);  // nesting past the limit reads nothing
  std::string shallow = std::string(50, '(') + "7" + std::string(50, ')');
  EXPECT_EQ(Eval(shallow.c_str()), 7);
  // The value is left open here; the call only has to return.
  std::string unary(100000, '-');
  Eval(unary.c_str());
  std::string sum;
  // Long but not nested, so the nesting limit must not cut it.
  for (int i = 0; i < 10000; i++) sum += "1+";
  sum += "1";
  EXPECT_EQ(Eval(sum.c_str()), 10001);
}
