/*
 * Checks the operand stack on its own: its byte limit, typed pops, access by depth and replacing
 * the top value in place. Depth counts from 0 at the top. An int or a float counts 4 bytes and a
 * string 16, whatever its length, and a push, copy or replacement that would bring the sum above
 * 640 is refused. A refused call leaves the values as they were.
 */
#include <engine/script/qscriptstack.h>

#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

namespace {

TEST(QScriptStack, HoldsOneHundredSixtyIntsAndRefusesTheNext) {
  ReportCapture reports;
  QScriptStack s;
  for (int i = 0; i < 160; i++) ASSERT_TRUE(s.PushInt(i)) << i;
  EXPECT_EQ(s.GetUsed(), 640);
  EXPECT_FALSE(s.PushInt(160));
  EXPECT_FALSE(s.PushFloat(1.0f));
  EXPECT_EQ(s.Count(), 160);
  // The message carries the limit as a number.
  EXPECT_EQ(reports.Count("Maximum stack size reached (640 bytes)."), 2) << reports.All();
  int32_t v;
  // Popping one int frees 4 bytes, which is just enough for the push below.
  ASSERT_TRUE(s.PopInt(&v));
  EXPECT_EQ(v, 159);
  EXPECT_TRUE(s.PushInt(7));
}

TEST(QScriptStack, HoldsFortyStringsAndRefusesTheNext) {
  ReportCapture reports;
  QScriptStack s;
  for (int i = 0; i < 40; i++) ASSERT_TRUE(s.PushString(std::to_string(i))) << i;
  EXPECT_EQ(s.GetUsed(), 640);
  EXPECT_FALSE(s.PushString("x"));
  EXPECT_FALSE(s.PushInt(1));
  // Copying the top string would need 16 more bytes, so the limit holds for copies as well as
  // pushes.
  EXPECT_FALSE(s.CopyTop());
  EXPECT_TRUE(reports.Warned("Maximum stack size reached (640 bytes)."));
  std::string t;
  ASSERT_TRUE(s.PopString(&t));
  EXPECT_EQ(t, "39");
  // 16 bytes free: four ints, or one string.
  for (int i = 0; i < 4; i++) EXPECT_TRUE(s.PushInt(i));
  EXPECT_FALSE(s.PushInt(5));
}

TEST(QScriptStack, PopsAreTypedAndRemoveNothingOnAMismatch) {
  QScriptStack s;
  ASSERT_TRUE(s.PushString("abc"));
  int32_t i;
  float f;
  uint32_t w;
  EXPECT_FALSE(s.PopInt(&i));
  EXPECT_FALSE(s.PopFloat(&f));
  EXPECT_FALSE(s.PopWord(QSCRIPT_TYPE_FILE, &w));
  EXPECT_FALSE(s.PopAnyWord(&w));
  EXPECT_EQ(s.Count(), 1);
  ASSERT_TRUE(s.PushFloat(2.5f));
  EXPECT_FALSE(s.PopInt(&i));
  ASSERT_TRUE(s.PopFloat(&f));
  EXPECT_EQ(f, 2.5f);
  std::string t;
  ASSERT_TRUE(s.PopString(&t));
  EXPECT_EQ(t, "abc");
  EXPECT_EQ(s.GetUsed(), 0);
  // An empty stack answers no type and refuses every pop.
  EXPECT_EQ(s.TopType(), QSCRIPT_TYPE_NONE);
  EXPECT_FALSE(s.Drop());
  EXPECT_FALSE(s.PopString(&t));
  EXPECT_EQ(s.At(0), nullptr);
}

TEST(QScriptStack, RemoveAtTakesTheValueAtADepthAndMovesTheOthersDown) {
  QScriptStack s;
  s.PushInt(1);
  s.PushString("two");
  s.PushInt(3);
  s.PushFloat(4.0f);  // top
  std::string text;
  // Depths before the call: 4.0 at 0, 3 at 1, "two" at 2 and 1 at 3. The string goes to the text
  // argument, so the word argument may be null here. Three words of 4 bytes remain.
  ASSERT_TRUE(s.RemoveAt(2, nullptr, &text));
  EXPECT_EQ(text, "two");
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.GetUsed(), 12);
  EXPECT_EQ(s.TypeAt(0), QSCRIPT_TYPE_FLOAT);
  EXPECT_EQ(s.TypeAt(1), QSCRIPT_TYPE_INT);
  EXPECT_EQ(static_cast<int>(s.At(1)->word), 3);
  EXPECT_EQ(static_cast<int>(s.At(2)->word), 1);
  // Depth 0, and any depth below 1, is the top.
  uint32_t w;
  ASSERT_TRUE(s.RemoveAt(-5, &w));
  EXPECT_EQ(std::bit_cast<float>(w), 4.0f);
  // Beyond the bottom nothing is removed.
  EXPECT_FALSE(s.RemoveAt(2));
  EXPECT_EQ(s.Count(), 2);
}

TEST(QScriptStack, CopyAtCopiesWithTheCopiedValuesType) {
  QScriptStack s;
  s.PushString("deep");
  s.PushInt(9);
  ASSERT_TRUE(s.CopyAt(1));
  EXPECT_EQ(s.TopType(), QSCRIPT_TYPE_STRING);
  EXPECT_EQ(s.StringOf(*s.Top()), "deep");
  // The copy is a value of its own.
  s.TopString()->append("er");
  EXPECT_EQ(s.StringOf(*s.At(2)), "deep");
  ASSERT_TRUE(s.CopyTop());
  EXPECT_EQ(s.StringOf(*s.Top()), "deeper");
  EXPECT_FALSE(s.CopyAt(4));
  // Three strings of 16 bytes and one int of 4; the refused CopyAt(4) added nothing.
  EXPECT_EQ(s.GetUsed(), 52);
}

TEST(QScriptStack, StringsLongerThanTheLimitAreRefused) {
  ReportCapture reports;
  QScriptStack s;
  const std::string longest(QSCRIPT_MAX_STRING, 'a');
  EXPECT_TRUE(s.PushString(longest));
  EXPECT_FALSE(s.PushString(longest + "a"));
  EXPECT_TRUE(reports.Warned("refused (longest 32767)"));
  // Replacing keeps to the same length limit as pushing, and the old top stays when it is refused.
  EXPECT_FALSE(s.ReplaceTopString(longest.data(), longest.size() + 1));
  EXPECT_EQ(s.StringOf(*s.Top()).size(), longest.size());
}

TEST(QScriptStack, ReplaceTopChangesKindAndKeepsTheByteCount) {
  QScriptStack s;
  s.PushInt(1);
  ASSERT_TRUE(s.ReplaceTopString("x", 1));
  EXPECT_EQ(s.GetUsed(), 16);
  ASSERT_TRUE(s.ReplaceTop(QSCRIPT_TYPE_FLOAT, std::bit_cast<uint32_t>(1.5f)));
  EXPECT_EQ(s.GetUsed(), 4);
  // A string that would no longer fit is refused.
  for (int i = 0; i < 157; i++) s.PushInt(i);  // 632 bytes
  ReportCapture reports;
  // The 158 ints take 632 bytes; swapping one for a string gives 632 - 4 + 16 = 644, which is over
  // 640.
  EXPECT_FALSE(s.ReplaceTopString("y", 1));
  EXPECT_EQ(s.TopType(), QSCRIPT_TYPE_INT);
}

TEST(QScriptStack, ClearEmptiesAndTheStringSlotsServeAgain) {
  QScriptStack s;
  // Three rounds fill the stack to its 40 strings, so a slot that Clear failed to give back would
  // make a later push fail.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 40; i++) ASSERT_TRUE(s.PushString("text"));
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.GetUsed(), 0);
  }
}

}  // namespace
