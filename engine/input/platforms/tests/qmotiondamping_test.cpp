// The wheel damping function of the motion platforms.
#include <engine/input/qmotiondamping.h>
#include <gtest/gtest.h>

namespace {

TEST(QMotionDamping, ConstantLinearAndOtherModes) {
  QMotionDamping d;
  EXPECT_EQ(d.Evaluate(20), 0);
  EXPECT_FLOAT_EQ(d.result, 0.01f);  // constant 0.01 until set
  d.SetLinear(0.5f, 0.25f);
  EXPECT_EQ(d.Evaluate(4), 0);
  EXPECT_FLOAT_EQ(d.result, 2.25f);
  EXPECT_FLOAT_EQ(d.lastInput, 4);
  d.SetConstant(3);
  d.Evaluate(100);
  EXPECT_FLOAT_EQ(d.result, 3);
  d.mode = 4;
  EXPECT_EQ(d.Evaluate(1), 3);
  EXPECT_FLOAT_EQ(d.result, 3);  // unchanged
}

}  // namespace
