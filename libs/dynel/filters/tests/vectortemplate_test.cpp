/*
 * Checks how the fixed-size vector stores, returns and combines its elements, including access
 * outside its range. Exact comparison works because the finite values used are exact in binary.
 */
#include <dynel/vectortemplate3.h>

#include <cmath>

#include <gtest/gtest.h>

namespace {

void ExpectVector(const VectorTemplate<double, 3>& v, double x, double y, double z) {
  EXPECT_EQ(v.Element(0), x);
  EXPECT_EQ(v.Element(1), y);
  EXPECT_EQ(v.Element(2), z);
}

}  // namespace

TEST(VectorTemplate, ConstructSetGetAndAssign) {
  VectorTemplate3<double> v;
  ExpectVector(v, 0, 0, 0);
  VectorTemplate3<double> w(1, 2, 3);
  ExpectVector(w, 1, 2, 3);
  w.Set(4, 5, 6);
  double x, y, z;
  w.Get(&x, &y, &z);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(z, 6);
  VectorTemplate<double, 3>& base = w;
  // A write through the base reference must show in w, as both name one object.
  base.Assign(7, 8, 9);
  ExpectVector(w, 7, 8, 9);
  *w.ElementAddress(1) = -1;
  EXPECT_EQ(w.Element(1), -1);
  // An index outside 0 to 2 reads as 0.0 but has a null address, so test the pointer before
  // writing.
  EXPECT_EQ(w.Element(3), 0.0);
  EXPECT_EQ(w.Element(-1), 0.0);
  EXPECT_EQ(w.ElementAddress(3), nullptr);
}

TEST(VectorTemplate, ArithmeticMakesNewVectors) {
  const VectorTemplate3<double> a(1, 2, 3), b(0.5, -1, 4);
  ExpectVector(a.Add(b), 1.5, 1, 7);
  ExpectVector(a.Subtract(b), 0.5, 3, -1);
  ExpectVector(a.Multiply(2), 2, 4, 6);
  ExpectVector(a.Divide(4), 0.25, 0.5, 0.75);
  ExpectVector(a, 1, 2, 3);
  // Division by zero follows floating-point rules: 1 / 0 gives infinity.
  const VectorTemplate3<double> inf = a.Divide(0);
  EXPECT_TRUE(std::isinf(inf.Element(0)));
}

TEST(VectorTemplate, OtherSizesKeepTheirElements) {
  VectorTemplate<double, 2> v;
  v.Assign(1, 2, 3);  // the first two
  EXPECT_EQ(v.Element(0), 1);
  EXPECT_EQ(v.Element(1), 2);
  EXPECT_EQ(v.Element(2), 0.0);
}
