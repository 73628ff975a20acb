// The levels table and the external link placeholder.
#include <engine/session/vexternallink.h>
#include <engine/session/vlevel.h>
#include <engine/session/vleveltable.h>

#include <wirra/qnaddress.h>

#include <cstring>

#include <gtest/gtest.h>

#include <tessel/qinfo.h>

// Builds level tables from QInfo trees held in memory and checks which indexes answer a level and
// with which defaults. The text goes into the tree before the table is constructed from it. A last
// test calls the external link's hooks and queries on a fresh object.
TEST(VLevelTable, LevelZeroAlwaysExists) {
  QInfo info("");
  VLevelTable t(&info);
  EXPECT_EQ(t.GetCount(), 1);
  ASSERT_NE(t.GetLevel(0), nullptr);
  EXPECT_FLOAT_EQ(t.GetLevel(0)->grip, 1);
  EXPECT_FLOAT_EQ(t.GetLevel(0)->torque, 1);
  EXPECT_EQ(t.GetLevel(0)->systemModelSwitch, 1);
  EXPECT_EQ(t.GetLevel(1), nullptr);
  EXPECT_EQ(t.GetLevel(99), nullptr);
}

TEST(VLevelTable, HolesDoNotEndTheList) {
  const char* text =
      "levels\n{\n  level1\n  {\n    name=Pro\n    grip=0.9\n    torque=1.2\n    system_model_switch=0\n  }\n"
      "  level3\n  {\n    grip=0.5\n  }\n}\n";
  QInfo info("");
  info.ReadText(text, std::strlen(text));
  VLevelTable t(&info);
  // The count is of levels that exist (0, 1 and 3), not the highest index plus one, so index 3 is
  // valid although the count is 3.
  EXPECT_EQ(t.GetCount(), 3);
  ASSERT_NE(t.GetLevel(1), nullptr);
  EXPECT_STREQ(t.GetLevel(1)->name.cstr(), "Pro");
  EXPECT_FLOAT_EQ(t.GetLevel(1)->grip, 0.9f);
  EXPECT_FLOAT_EQ(t.GetLevel(1)->torque, 1.2f);
  EXPECT_EQ(t.GetLevel(1)->systemModelSwitch, 0);
  // A hole answers null, so code that walks the indexes has to check each pointer.
  EXPECT_EQ(t.GetLevel(2), nullptr);
  ASSERT_NE(t.GetLevel(3), nullptr);
  EXPECT_STREQ(t.GetLevel(3)->name.cstr(), "<level>");
  EXPECT_FLOAT_EQ(t.GetLevel(3)->grip, 0.5f);
}

TEST(VExternalLink, HooksDoNothingAndQueriesAnswerNone) {
  VExternalLink l;
  EXPECT_FALSE(l.IsActive());
  l.OnStartup();
  l.OnReset();
  l.OnStepPre();
  l.OnStepPost();
  EXPECT_EQ(l.GetPosition(), nullptr);
  EXPECT_EQ(l.GetVelocity(), nullptr);
  EXPECT_EQ(l.GetAcceleration(), nullptr);
  // Unlike the three queries above, this one gives an object, with port 0.
  ASSERT_NE(l.GetAddress(0), nullptr);
  EXPECT_EQ(l.GetAddress(0)->GetPort(), 0);
}
