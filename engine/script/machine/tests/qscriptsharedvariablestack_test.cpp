/*
 * Checks variables that several scripts share by id: how references are counted, when bytes come
 * back, how the two levels of changed flag behave, and how wrong types or unknown ids are turned
 * down. The tests drive the shared stack directly, without a virtual machine. A variable is added
 * before it is read or set, and it takes as many removals as there were adds to make it go.
 */
#include <engine/script/qscriptsharedvariablestack.h>

#include <bit>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

namespace {

TEST(QScriptSharedVariableStack, ReferenceCountsKeepAVariableUntilTheLastScriptGoes) {
  QScriptSharedVariableStack s;
  ASSERT_TRUE(s.Add(QSCRIPT_TYPE_INT, 9));
  ASSERT_TRUE(s.Add(QSCRIPT_TYPE_INT, 9));
  ASSERT_TRUE(s.SetWord(QSCRIPT_TYPE_INT, 9, 42, false));
  EXPECT_EQ(s.EntryAt(0).refCount, 2);
  // One of two references goes, so the value 42 must survive until the second removal.
  ASSERT_TRUE(s.Remove(QSCRIPT_TYPE_INT, 9));
  uint32_t w = 0;
  ASSERT_TRUE(s.GetWord(QSCRIPT_TYPE_INT, 9, &w));
  EXPECT_EQ(w, 42u);
  ASSERT_TRUE(s.Remove(QSCRIPT_TYPE_INT, 9));
  EXPECT_FALSE(s.Find(9));
  EXPECT_FALSE(s.Remove(QSCRIPT_TYPE_INT, 9));
}

// A string counts 16 bytes and a float 4, 20 together. Removing the float leaves the count at 20;
// with the string gone as well it drops to 0, and the next variable is placed at location 0 again.
TEST(QScriptSharedVariableStack, BytesComeBackOnlyWhenTheLastVariableGoes) {
  QScriptSharedVariableStack s;
  s.Add(QSCRIPT_TYPE_STRING, 1);
  s.Add(QSCRIPT_TYPE_FLOAT, 2);
  EXPECT_EQ(s.GetUsed(), 20);
  s.Remove(QSCRIPT_TYPE_FLOAT, 2);
  EXPECT_EQ(s.GetUsed(), 20);
  s.Remove(QSCRIPT_TYPE_STRING, 1);
  EXPECT_EQ(s.GetUsed(), 0);
  s.Add(QSCRIPT_TYPE_INT, 3);
  EXPECT_EQ(s.EntryAt(0).location, 0);
}

TEST(QScriptSharedVariableStack, MarkedSetsSetBothChangedFlags) {
  QScriptSharedVariableStack s;
  s.Add(QSCRIPT_TYPE_INT, 1);
  s.Add(QSCRIPT_TYPE_STRING, 2);
  // A new variable starts changed; the stack's own flag is not touched.
  EXPECT_EQ(s.EntryAt(0).changed, 1);
  EXPECT_FALSE(s.IsChanged());
  s.ClearChanged();
  ASSERT_TRUE(s.SetWord(QSCRIPT_TYPE_INT, 1, 5, false));
  EXPECT_FALSE(s.IsChanged());
  EXPECT_EQ(s.EntryAt(0).changed, 0);
  // The last argument asks for marking: true raises the stack's flag and this entry's, but not the
  // neighbour's.
  ASSERT_TRUE(s.SetString(2, "abc", 3, true));
  EXPECT_TRUE(s.IsChanged());
  EXPECT_EQ(s.EntryAt(1).changed, 1);
  EXPECT_EQ(s.EntryAt(0).changed, 0);
  EXPECT_EQ(s.StringOf(s.EntryAt(1)), "abc");
  s.ClearChanged();
  EXPECT_FALSE(s.IsChanged());
  EXPECT_EQ(s.EntryAt(1).changed, 0);
}

TEST(QScriptSharedVariableStack, TypeMismatchesAndUnknownIdsAreReportedAndRefused) {
  ReportCapture reports;
  QScriptSharedVariableStack s;
  s.Add(QSCRIPT_TYPE_INT, 1);
  EXPECT_FALSE(s.Add(QSCRIPT_TYPE_FLOAT, 1));
  EXPECT_TRUE(reports.Warned("Value type mismatch in shared variable stack. Aborting Add."));
  uint32_t w;
  EXPECT_FALSE(s.GetWord(QSCRIPT_TYPE_FLOAT, 1, &w));
  EXPECT_TRUE(reports.Warned("Value type mismatch in shared variable stack. Aborting stackpush."));
  EXPECT_FALSE(s.SetWord(QSCRIPT_TYPE_FLOAT, 1, 0, true));
  EXPECT_TRUE(reports.Warned("Value type mismatch in shared variable stack. Aborting set."));
  EXPECT_FALSE(s.SetString(1, "x", 1, true));
  EXPECT_FALSE(s.Remove(QSCRIPT_TYPE_STRING, 1));
  EXPECT_TRUE(reports.Warned("Value type mismatch in shared variable stack. Aborting remove."));
  EXPECT_FALSE(s.SetWord(QSCRIPT_TYPE_INT, 2, 0, true));
  EXPECT_TRUE(reports.Warned("Variablestack::Set() Variable 2 does not exist, skipping set."));
  // The refused Add took no reference and the refused Remove dropped none.
  EXPECT_EQ(s.EntryAt(0).refCount, 1);
  EXPECT_FALSE(s.IsChanged());
}

}  // namespace
