/*
 * Compiles and runs one small script; the first expected value, 5, shows 10 - 2 + 3 grouping from
 * the right, as 10 - (2 + 3).
 */
#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include "support/compilerig.h"

namespace {

TEST(QScriptCompiler, Scratch) {
  CompileRig rig;
  const char* src = "int $a = 5;\nint $b = 10 - 2 + 3\nkeep $b\nkeep $a * 2\nfloat $f = sqrt 2.25\nkeep $f\n";
  ASSERT_TRUE(rig.Compile(src)) << rig.Messages();
  std::printf("%s", rig.Listing().c_str());
  EXPECT_EQ(rig.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Kept(), "5, 10, 1.5");
}

}  // namespace
