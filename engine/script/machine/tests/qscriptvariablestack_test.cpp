/*
 * Checks the variable stack of a single script: three sections (local, global and shared), typed
 * access by id, frames made with Lock and Unlock, and the byte count. A lookup tries the locals of
 * the current frame before the globals and remembers the section and index it found. Variables
 * should be removed newest first, since bytes come back only in that order. Shared variables are
 * kept in a separate shared stack once one is attached, which has to happen before they are added.
 */
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/qscriptvariablestack.h>

#include <bit>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

namespace {

// Starts from a value other than 0, so a read that stores nothing can't pass for a zero variable.
// The lookup inside also sets the found section and index, which some tests read right after this
// call.
int32_t GetInt(QScriptVariableStack& v, int id) {
  uint32_t w = 0xDEADBEEF;
  EXPECT_TRUE(v.GetWord(id, QSCRIPT_TYPE_INT, &w)) << id;
  return static_cast<int32_t>(w);
}

void SetInt(QScriptVariableStack& v, int id, int32_t value) {
  EXPECT_EQ(v.SetWord(id, QSCRIPT_TYPE_INT, static_cast<uint32_t>(value)), QScriptVariableStack::SET_STORED);
}

TEST(QScriptVariableStack, SectionsHoldTheirVariablesWithZeroValues) {
  QScriptVariableStack v;
  ASSERT_TRUE(v.Add(1, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(v.Add(2, QSCRIPT_TYPE_FLOAT, QSCRIPT_SECTION_GLOBAL));
  ASSERT_TRUE(v.Add(3, QSCRIPT_TYPE_STRING, QSCRIPT_SECTION_SHARED));
  EXPECT_FALSE(v.Add(4, QSCRIPT_TYPE_INT, 3));
  EXPECT_FALSE(v.Add(4, QSCRIPT_TYPE_INT, -1));
  // An int, a float and a string make 4 + 4 + 16 bytes; the two refused sections added nothing.
  EXPECT_EQ(v.GetUsed(), 24);
  EXPECT_EQ(v.Section(QSCRIPT_SECTION_LOCAL).size(), 1u);
  EXPECT_EQ(v.Section(QSCRIPT_SECTION_GLOBAL).size(), 1u);
  EXPECT_EQ(v.Section(QSCRIPT_SECTION_SHARED).size(), 1u);
  EXPECT_EQ(GetInt(v, 1), 0);
  uint32_t w = 1;
  ASSERT_TRUE(v.GetWord(2, QSCRIPT_TYPE_FLOAT, &w));
  EXPECT_EQ(std::bit_cast<float>(w), 0.0f);
  std::string t = "x";
  ASSERT_TRUE(v.GetString(3, &t));
  EXPECT_EQ(t, "");
  ASSERT_TRUE(v.Find(3));
  EXPECT_EQ(v.GetFoundSection(), QSCRIPT_SECTION_SHARED);
}

TEST(QScriptVariableStack, ReadsAndWritesAreTyped) {
  QScriptVariableStack v;
  v.Add(5, QSCRIPT_TYPE_STRING, QSCRIPT_SECTION_GLOBAL);
  v.Add(6, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
  uint32_t w;
  EXPECT_FALSE(v.GetWord(5, QSCRIPT_TYPE_INT, &w));
  EXPECT_FALSE(v.GetWord(6, QSCRIPT_TYPE_FLOAT, &w));
  std::string t;
  EXPECT_FALSE(v.GetString(6, &t));
  EXPECT_EQ(v.SetWord(5, QSCRIPT_TYPE_INT, 1), QScriptVariableStack::SET_REFUSED);
  EXPECT_EQ(v.SetString(6, "a", 1), QScriptVariableStack::SET_REFUSED);
  // An id that doesn't exist gives a result of its own, so a caller can tell it from a variable of
  // another type.
  EXPECT_EQ(v.SetWord(7, QSCRIPT_TYPE_INT, 1), QScriptVariableStack::SET_MISSING);
  EXPECT_EQ(v.SetString(5, "hello", 5), QScriptVariableStack::SET_STORED);
  ASSERT_TRUE(v.GetString(5, &t));
  EXPECT_EQ(t, "hello");
}

TEST(QScriptVariableStack, SameIdInsideAndOutsideAFrame) {
  QScriptVariableStack v;
  v.Add(0, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  SetInt(v, 0, 10);
  v.Lock();
  // Inside the frame the outer local is invisible.
  EXPECT_FALSE(v.Find(0));
  v.Add(0, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  SetInt(v, 0, 20);
  EXPECT_EQ(GetInt(v, 0), 20);
  // The index counts from the start of the section and not of the frame: the outer local is 0,
  // this one 1.
  EXPECT_EQ(v.GetFoundIndex(), 1);
  v.Lock();
  v.Add(0, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  EXPECT_EQ(GetInt(v, 0), 0);
  // Removes the innermost local before its mark goes. Without this it would still lie in the
  // section after Unlock.
  v.RemoveStackSection(0);
  v.Unlock();
  EXPECT_EQ(GetInt(v, 0), 20);
  // The local with the value 20 is still there at index 1. With the mark gone, the search starts
  // at index 0 and meets the 10 first.
  v.Unlock();
  // After the unlock the outer one is found first again.
  EXPECT_EQ(GetInt(v, 0), 10);
  v.Unlock();  // no mark left: nothing happens
  EXPECT_TRUE(v.GetLocks().empty());
}

TEST(QScriptVariableStack, GlobalsStayVisibleInsideAFrame) {
  QScriptVariableStack v;
  v.Add(3, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
  SetInt(v, 3, 33);
  v.Lock();
  EXPECT_EQ(GetInt(v, 3), 33);
  // A local of the frame with the same id comes first.
  v.Add(3, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  EXPECT_EQ(GetInt(v, 3), 0);
  EXPECT_EQ(v.GetFoundSection(), QSCRIPT_SECTION_LOCAL);
}

// Both locals are in the same frame, so the second can't be reached by id: reads and writes go to
// index 0.
TEST(QScriptVariableStack, AnIdDeclaredTwiceWithoutAMarkFindsTheOlder) {
  QScriptVariableStack v;
  v.Add(4, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  v.Add(4, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  SetInt(v, 4, 44);
  ASSERT_TRUE(v.Find(4));
  EXPECT_EQ(v.GetFoundIndex(), 0);
  EXPECT_EQ(static_cast<int>(v.Section(QSCRIPT_SECTION_LOCAL)[0].word), 44);
  EXPECT_EQ(static_cast<int>(v.Section(QSCRIPT_SECTION_LOCAL)[1].word), 0);
}

TEST(QScriptVariableStack, RemovingAVariableBelowTheNewestWarnsAndKeepsItsBytes) {
  ReportCapture reports;
  QScriptVariableStack v;
  v.Add(1, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  v.Add(2, QSCRIPT_TYPE_STRING, QSCRIPT_SECTION_GLOBAL);
  ASSERT_EQ(v.GetUsed(), 20);
  // The int lies below the string, so its 4 bytes can't be given back: the count stays at 20 and
  // falls to 4 once the string's 16 are returned.
  ASSERT_TRUE(v.RemoveStackSection(1));
  EXPECT_EQ(reports.Count("removed variable that is not in top of stack, unwanted behaviour."), 1);
  EXPECT_EQ(v.GetUsed(), 20);
  // The newest gives its bytes back; the hole stays counted.
  ASSERT_TRUE(v.RemoveStackSection(2));
  EXPECT_EQ(v.GetUsed(), 4);
  EXPECT_EQ(reports.Total(), 1);
  EXPECT_FALSE(v.RemoveStackSection(2));
}

TEST(QScriptVariableStack, RefusesValuesBeyondSixtyFourThousandBytes) {
  ReportCapture reports;
  QScriptVariableStack v;
  // 16000 ints of 4 bytes fill the 64000 exactly; one more would make 64004.
  for (int i = 0; i < 16000; i++) ASSERT_TRUE(v.Add(i, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL)) << i;
  EXPECT_FALSE(v.Add(16000, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL));
  EXPECT_TRUE(reports.Warned(
      "QScriptStackBase::CheckStackSize Maximum stack size reached (size: 64004 MAX: 64000 bytes)."));
  EXPECT_EQ(v.GetUsed(), 64000);
}

TEST(QScriptVariableStack, SharedVariablesLiveInTheAttachedSharedStack) {
  QScriptSharedVariableStack shared;
  QScriptVariableStack a, b;
  a.SetSharedStack(&shared);
  b.SetSharedStack(&shared);
  a.Add(77, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_SHARED);
  b.Add(77, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_SHARED);
  ASSERT_EQ(shared.Count(), 1);
  EXPECT_EQ(shared.EntryAt(0).refCount, 2);
  shared.ClearChanged();
  // Goes in through one script's stack and is read through the other's, so both ids lead to the
  // same entry.
  SetInt(a, 77, 5);
  EXPECT_EQ(GetInt(b, 77), 5);
  // A script's assignment marks the variable changed.
  EXPECT_TRUE(shared.IsChanged());
  EXPECT_EQ(shared.EntryAt(0).changed, 1);
  a.RemoveStackSection(77);
  EXPECT_EQ(shared.EntryAt(0).refCount, 1);
  EXPECT_EQ(GetInt(b, 77), 5);
  b.RemoveStackSection(77);
  EXPECT_EQ(shared.Count(), 0);
}

// Age is tracked across the sections: after global, local, global the newest is index 1 of the
// globals, and with that one removed it is the local.
TEST(QScriptVariableStack, NewestIsTheLastCreatedAcrossSections) {
  QScriptVariableStack v;
  int s, i;
  EXPECT_FALSE(v.Newest(&s, &i));
  v.Add(1, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
  v.Add(2, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_LOCAL);
  v.Add(3, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
  ASSERT_TRUE(v.Newest(&s, &i));
  EXPECT_EQ(s, QSCRIPT_SECTION_GLOBAL);
  EXPECT_EQ(i, 1);
  v.RemoveStackSection(3);
  ASSERT_TRUE(v.Newest(&s, &i));
  EXPECT_EQ(s, QSCRIPT_SECTION_LOCAL);
}

}  // namespace
