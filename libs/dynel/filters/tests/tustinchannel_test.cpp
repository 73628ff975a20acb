#include <dynel/tustinchannel.h>

#include <gtest/gtest.h>

namespace {

template <int N>
void ExpectAll(const TustinChannel<N>& c, double x, double y) {
  for (int i = 0; i <= N; i++) {
    EXPECT_EQ(c.GetInput(i), x) << "x" << i;
    EXPECT_EQ(c.GetOutput(i), y) << "y" << i;
  }
}

}  // namespace

TEST(TustinChannel, ConstructionAndClearLeaveEverythingZero) {
  TustinChannel<3> c;
  ExpectAll(c, 0.0, 0.0);
  for (int i = 0; i <= 3; i++) EXPECT_EQ(c.GetB(i), 0.0);
  c.Init(2, 3);
  c.SetB(0, 1);
  c.SetA(3, 1);
  c.Clear();
  ExpectAll(c, 0.0, 0.0);
  EXPECT_EQ(c.GetB(0), 0.0);
  EXPECT_EQ(c.GetA(3), 0.0);
}

TEST(TustinChannel, InitFillsInputsAndOutputs) {
  TustinChannel<2> c;
  c.Init(1.5, -2.0);
  ExpectAll(c, 1.5, -2.0);
}

TEST(TustinChannel, ShiftAgesInputsAndOutputs) {
  TustinChannel<3> c;
  c.Init(0, 0);
  c.SetB(0, 1);  // y = x
  for (double v : {1.0, 2.0, 3.0}) c.Update(v);
  c.Shift(4.0);
  // Inputs 4 3 2 1; outputs: y[0] keeps the last output until the next Update.
  const double x[] = {4, 3, 2, 1}, y[] = {3, 3, 2, 1};
  for (int i = 0; i <= 3; i++) {
    EXPECT_EQ(c.GetInput(i), x[i]) << i;
    EXPECT_EQ(c.GetOutput(i), y[i]) << i;
  }
}

// y[0] = sum b[i] x[i] + sum a[i] y[i], one case per order with hand-set
// coefficients and a hand-computed sequence.
TEST(TustinChannel, UpdateRunsTheDifferenceEquation) {
  {
    TustinChannel<1> c;  // y = 0.5 x + 0.5 x1 + 0.5 y1
    c.SetB(0, 0.5);
    c.SetB(1, 0.5);
    c.SetA(1, 0.5);
    const double in[] = {1, 1, 0}, out[] = {0.5, 1.25, 1.125};
    for (int k = 0; k < 3; k++) {
      c.Update(in[k]);
      EXPECT_DOUBLE_EQ(c.GetOutput(), out[k]) << k;
    }
  }
  {
    TustinChannel<2> c;  // y = x - x2 + 0.5 y1 - 0.25 y2
    c.SetB(0, 1);
    c.SetB(2, -1);
    c.SetA(1, 0.5);
    c.SetA(2, -0.25);
    const double in[] = {1, 2, 3, 0}, out[] = {1, 2.5, 3.0, -1.125};
    for (int k = 0; k < 4; k++) {
      c.Update(in[k]);
      EXPECT_DOUBLE_EQ(c.GetOutput(), out[k]) << k;
    }
  }
  {
    TustinChannel<3> c;  // y = x3 + y3: a delay line with a loop of 3
    c.SetB(3, 1);
    c.SetA(3, 1);
    const double in[] = {1, 0, 0, 0, 0, 0, 0}, out[] = {0, 0, 0, 1, 0, 0, 1};
    for (int k = 0; k < 7; k++) {
      c.Update(in[k]);
      EXPECT_DOUBLE_EQ(c.GetOutput(), out[k]) << k;
    }
  }
}

TEST(TustinChannel, CoefficientIndicesOutOfRangeAreIgnored) {
  TustinChannel<2> c;
  c.SetB(-1, 7);
  c.SetB(3, 7);
  c.SetA(0, 7);  // a[0] is not used
  c.SetA(3, 7);
  c.SetA(-1, 7);
  for (int i = -1; i <= 3; i++) {
    EXPECT_EQ(c.GetB(i), 0.0) << i;
    EXPECT_EQ(c.GetA(i), 0.0) << i;
  }
  EXPECT_EQ(c.GetInput(3), 0.0);
  EXPECT_EQ(c.GetOutput(-1), 0.0);
  c.SetA(2, 0.25);
  c.SetB(2, 0.5);
  EXPECT_EQ(c.GetA(2), 0.25);
  EXPECT_EQ(c.GetB(2), 0.5);
}

TEST(TustinChannel, OutputAddressFollowsTheOutput) {
  TustinChannel<1> c;
  const double* out = c.GetOutputAddress();
  c.SetB(0, 2);
  c.Update(1.5);
  EXPECT_EQ(*out, 3.0);
  EXPECT_EQ(*c.GetInputAddress(), 1.5);
}
