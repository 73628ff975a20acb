// Math value types: storage order, multiplication order, angle units and the
// fall-backs that callers rely on, checked against values worked out by hand.
#include <marl/dbox.h>
#include <marl/dmatrix3.h>
#include <marl/dmatrix4.h>
#include <marl/dplane3.h>
#include <marl/dquaternion.h>
#include <marl/dvector3.h>
#include <tessel/qdebug.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
const float kPi = 3.14159265f;
const float kTypesEps = 1e-5f;

void ExpectVec(const DVector3& v, float x, float y, float z, float eps = kTypesEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// Expected matrix written the way it reads on paper: rows.
void ExpectRows(const DMatrix4& m, const float rows[4][4], float eps = kTypesEps) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(m.At(r, c), rows[r][c], eps) << "row " << r << " col " << c;
}

DMatrix4 Translation(float x, float y, float z) {
  DMatrix4 t;
  t.Translate(x, y, z);
  return t;
}
}  // namespace

TEST(DVector3, NormalisationsFallBackAsDocumented) {
  struct Case {
    DVector3 in;
    DVector3 unit, normalized, scaled3;
  } cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}, {1.8f, 0, 2.4f}},
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
      // Length 0.002: squared length below 1e-5 goes to up, length above 1e-5
      // still normalises.
      {{0.002f, 0, 0}, {0, 1, 0}, {1, 0, 0}, {3, 0, 0}},
      {{0, -2, 0}, {0, -1, 0}, {0, -1, 0}, {0, -3, 0}},
  };
  for (const Case& c : cases) {
    DVector3 u = c.in, n, s = c.in;
    u.NormalizeToUnit();
    c.in.GetNormalized(&n);
    s.Normalize(3);
    ExpectVec(u, c.unit.x, c.unit.y, c.unit.z);
    ExpectVec(n, c.normalized.x, c.normalized.y, c.normalized.z);
    ExpectVec(s, c.scaled3.x, c.scaled3.y, c.scaled3.z);
  }
}

TEST(DVector3, ArithmeticCrossDistanceAndWrap) {
  DVector3 a(1, 2, 3), b(4, 5, 6), c;
  c.Cross(a, b);
  EXPECT_EQ(c, DVector3(-3, 6, -3));
  c.Cross(DVector3(1, 0, 0), DVector3(0, 1, 0));
  EXPECT_EQ(c, DVector3(0, 0, 1));  // right-handed
  EXPECT_FLOAT_EQ(a.SquaredDistance(b), 27);
  EXPECT_FLOAT_EQ(DVector3(1, 1, 1).DistanceTo(DVector3(4, 5, 1)), 5);
  EXPECT_FLOAT_EQ(DVector3(2, 3, 6).Length(), 7);
  DVector3 m = a;
  m.Mul(b);
  EXPECT_EQ(m, DVector3(4, 10, 18));
  m.Div(DVector3(2, 5, 9));
  EXPECT_EQ(m, DVector3(2, 2, 2));
  EXPECT_EQ(-a, DVector3(-1, -2, -3));
  DVector3 w(370, -10, 720);
  w.Wrap(360);
  ExpectVec(w, 10, 350, 0);
  EXPECT_TRUE(DVector3().IsZero());
  EXPECT_FALSE(DVector3(0, -0.0001f, 0).IsZero());
  EXPECT_FALSE(a.IsNotFinite());
  EXPECT_TRUE(DVector3(0, std::numeric_limits<float>::infinity(), 0).IsNotFinite());
  EXPECT_TRUE(DVector3(0, 0, std::nanf("")).IsNotFinite());
  DVector3 s;
  s.SetAll(7);
  EXPECT_EQ(s, DVector3(7, 7, 7));
}

TEST(DMatrix4, StorageIsOpenGLColumnMajorWithTranslationAt12) {
  DMatrix4 t = Translation(5, 6, 7);
  EXPECT_EQ(t.m[12], 5);
  EXPECT_EQ(t.m[13], 6);
  EXPECT_EQ(t.m[14], 7);
  EXPECT_EQ(t.m[15], 1);
  t.At(1, 2) = 9;  // row 1, column 2 -> index 4*2+1
  EXPECT_EQ(t.m[9], 9);
  DVector3 p;
  Translation(5, 6, 7).TransformPoint(DVector3(1, 1, 1), &p);
  ExpectVec(p, 6, 7, 8);
}

TEST(DMatrix4, MultiplyAppliesArgumentFirstAndMultiplyLeftAfter) {
  // R = Rz(90): (1,0,0) -> (0,1,0). T moves by (10,0,0).
  DMatrix4 r, a, b;
  r.SetRotationZ(kPi / 2);
  DMatrix4 t = Translation(10, 0, 0);
  a = r;
  a.Multiply(t);  // R*T: translate first, then rotate
  b = r;
  b.MultiplyLeft(t);  // T*R: rotate first, then translate
  DVector3 pa, pb;
  a.TransformPoint(DVector3(1, 0, 0), &pa);
  b.TransformPoint(DVector3(1, 0, 0), &pb);
  ExpectVec(pa, 0, 11, 0);
  ExpectVec(pb, 10, 1, 0);

  DMatrix4 out;
  r.MultiplyTo(t, &out);
  EXPECT_EQ(out, a);
  // Product with aliasing on either side.
  DMatrix4 p1 = r, p2 = t;
  p1.Product(p1, t);
  EXPECT_EQ(p1, a);
  p2.Product(r, p2);
  EXPECT_EQ(p2, a);
  DMatrix4 p3;
  p3.Product(t, r);
  EXPECT_EQ(p3, b);
}

TEST(DMatrix4, ElementaryRotationsFollowTheRightHandRule) {
  struct Case {
    int axis;
    DVector3 in, out;
  } cases[] = {
      {0, {0, 1, 0}, {0, 0, 1}},  // about x: y towards z
      {1, {0, 0, 1}, {1, 0, 0}},  // about y: z towards x
      {2, {1, 0, 0}, {0, 1, 0}},  // about z: x towards y
  };
  for (const Case& c : cases) {
    DMatrix4 m, a;
    if (c.axis == 0) m.SetRotationX(kPi / 2);
    if (c.axis == 1) m.SetRotationY(kPi / 2);
    if (c.axis == 2) m.SetRotationZ(kPi / 2);
    DVector3 o;
    m.TransformVector(c.in, &o);
    ExpectVec(o, c.out.x, c.out.y, c.out.z);
    // The axis form gives the same matrix.
    a.SetRotationAxis(kPi / 2, c.axis == 0, c.axis == 1, c.axis == 2);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], m.m[i], kTypesEps);
    // The transposed transform undoes it.
    DVector3 back;
    m.TransformVectorTransposed(o, &back);
    ExpectVec(back, c.in.x, c.in.y, c.in.z);
  }
}

TEST(DMatrix4, AxisRotationAboutTheDiagonalCyclesTheAxes) {
  // 120 degrees about (1,1,1)/sqrt(3) turns x into y, y into z, z into x;
  // every off-diagonal term of the axis form takes part.
  const float k = 1 / std::sqrt(3.0f);
  DMatrix4 m;
  m.SetRotationAxis(2 * kPi / 3, k, k, k);
  const float rows[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
  ExpectRows(m, rows);
  // The same rotation as a quaternion: (cos 60, sin 60 * axis) = all 0.5.
  DQuaternion q;
  q.FromAxisAngle(DVector3(2, 2, 2), 2 * kPi / 3);
  EXPECT_NEAR(q.w, 0.5f, kTypesEps);
  EXPECT_NEAR(q.x, 0.5f, kTypesEps);
  EXPECT_NEAR(q.y, 0.5f, kTypesEps);
  EXPECT_NEAR(q.z, 0.5f, kTypesEps);
  DMatrix4 fromQ;
  fromQ.FromQuaternion(q);
  ExpectRows(fromQ, rows);
}

TEST(DMatrix4, FromEulerAppliesYThenXThenZ) {
  // a1 = 90 deg about y first: (1,0,0) -> (0,0,-1); a2 = 90 about x: -> (0,1,0);
  // a3 = 90 about z: -> (-1,0,0).
  DMatrix4 m;
  m.FromEuler(kPi / 2, kPi / 2, kPi / 2);
  DVector3 o;
  m.TransformVector(DVector3(1, 0, 0), &o);
  ExpectVec(o, -1, 0, 0);
  EXPECT_EQ(m.m[15], 1);
  // Each angle on its own axis, and pairs, so that no two arguments can
  // trade places unseen.
  const float q = kPi / 2;
  struct Case {
    float a1, a2, a3;
    DVector3 in, out;
  } cases[] = {
      {q, 0, 0, {1, 0, 0}, {0, 0, -1}},  // about y only
      {0, q, 0, {0, 1, 0}, {0, 0, 1}},   // about x only
      {0, 0, q, {1, 0, 0}, {0, 1, 0}},   // about z only
      {q, q, 0, {1, 0, 0}, {0, 1, 0}},   // y: -> (0,0,-1); then x: -> (0,1,0)
      {0, q, q, {0, 0, 1}, {1, 0, 0}},   // x: -> (0,-1,0); then z: -> (1,0,0)
      {q, 0, q, {0, 0, 1}, {0, 1, 0}},   // y: -> (1,0,0); then z: -> (0,1,0)
  };
  for (const Case& c : cases) {
    m.FromEuler(c.a1, c.a2, c.a3);
    m.TransformVector(c.in, &o);
    ExpectVec(o, c.out.x, c.out.y, c.out.z);
  }
}

TEST(DMatrix4, ScaleTransposeAndOrthonormalInverse) {
  DMatrix4 m;
  m.SetRotationZ(kPi / 2);
  m.Translate(1, 2, 3);
  m.Scale(2, 3, 4);  // scales before the transform
  DVector3 o;
  m.TransformPoint(DVector3(1, 1, 1), &o);
  // diag(2,3,4)(1,1,1) = (2,3,4); Rz90 -> (-3,2,4); + (1,2,3)
  ExpectVec(o, -2, 4, 7);

  DMatrix4 rt;
  rt.SetRotationX(0.3f);
  rt.Translate(4, -5, 6);
  DMatrix4 inv;
  rt.GetInverseOrthonormal(&inv);
  DMatrix4 id;
  id.Product(rt, inv);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f, kTypesEps);
  DMatrix4 inPlace = rt;
  inPlace.InvertOrthonormal();
  EXPECT_EQ(inPlace, inv);

  DMatrix4 tr;
  for (int i = 0; i < 16; i++) tr.m[i] = float(i);
  tr.Transpose();
  EXPECT_EQ(tr.m[1], 4);
  EXPECT_EQ(tr.m[4], 1);
  EXPECT_EQ(tr.m[3], 12);
  EXPECT_EQ(tr.m[12], 3);
  for (int i = 0; i < 16; i++) tr.m[i] = float(i);
  tr.Transpose3x3();
  EXPECT_EQ(tr.m[1], 4);
  EXPECT_EQ(tr.m[8], 2);
  EXPECT_EQ(tr.m[3], 3);    // bottom row untouched
  EXPECT_EQ(tr.m[12], 12);  // translation untouched
}

TEST(DMatrix4, QuaternionRoundTripAndNonUnitScaling) {
  const DQuaternion qs[] = {
      {1, 0, 0, 0},
      {0.5f, 0.5f, 0.5f, 0.5f},
      {0, 1, 0, 0},  // 180 about x: trace -1, x largest
      {0, 0, 1, 0},
      {0, 0, 0, 1},
      {0.9238795f, 0, 0.3826834f, 0},  // 45 about y
  };
  for (const DQuaternion& q : qs) {
    DMatrix4 m;
    m.FromQuaternion(q);
    DQuaternion r;
    m.ToQuaternion(&r);
    float sign = (r.Dot(q) < 0) ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * r.w, q.w, 1e-5f);
    EXPECT_NEAR(sign * r.x, q.x, 1e-5f);
    EXPECT_NEAR(sign * r.y, q.y, 1e-5f);
    EXPECT_NEAR(sign * r.z, q.z, 1e-5f);
    // The transposed form is the inverse rotation.
    DMatrix4 mt, prod;
    mt.FromQuaternionTransposed(q);
    prod.Product(m, mt);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, kTypesEps);
  }
  // Length 2: a matrix scaled by 4 with m[15] = 4.
  DMatrix4 m;
  m.FromQuaternion(DQuaternion(2, 0, 0, 0));
  const float rows[4][4] = {{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 4}};
  ExpectRows(m, rows);
}

TEST(DMatrix4, ToEulerReadsAnglesAndSwitchesToPoleFormulas) {
  // heading about y, attitude about z, bank about x: M = Ry(h) Rz(a) Rx(b).
  DMatrix4 ry, rz, rx, m;
  ry.SetRotationY(0.3f);
  rz.SetRotationZ(0.2f);
  rx.SetRotationX(-0.4f);
  m.Product(ry, rz);
  m.Multiply(rx);
  float h, b, a;
  m.ToEuler(&h, &b, &a);
  EXPECT_NEAR(h, 0.3f, kTypesEps);
  EXPECT_NEAR(a, 0.2f, kTypesEps);
  EXPECT_NEAR(b, -0.4f, kTypesEps);

  DMatrix4 pole;
  pole.At(1, 0) = 0.999f;
  pole.ToEuler(&h, &b, &a);
  EXPECT_EQ(a, float(3.141592653589793 / 2));
  EXPECT_EQ(b, 0);
  EXPECT_NEAR(h, 0, kTypesEps);  // atan2(m02, m22) = atan2(0, 1)
  pole.At(1, 0) = -0.999f;
  pole.ToEuler(&h, &b, &a);
  EXPECT_EQ(a, float(-3.141592653589793 / 2));
  // Ry(0.3) Rz(90): m10 = 1; the heading comes from m02 = sin 0.3 and
  // m22 = cos 0.3 (m00 and m20 are 0 there).
  DMatrix4 hz;
  rz.SetRotationZ(kPi / 2);
  hz.Product(ry, rz);
  hz.ToEuler(&h, &b, &a);
  EXPECT_NEAR(h, 0.3f, kTypesEps);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, float(3.141592653589793 / 2));

  DMatrix3 m3;
  m3.FromMatrix4(m);
  float h3, b3, a3;
  m3.ToEuler(&h3, &b3, &a3);
  m.ToEuler(&h, &b, &a);
  EXPECT_FLOAT_EQ(h3, h);
  EXPECT_FLOAT_EQ(b3, b);
  EXPECT_FLOAT_EQ(a3, a);
}

TEST(DMatrix4, MakeBasisBuildsSideUpForwardColumnsAndRefusesParallel) {
  DMatrix4 m;
  ASSERT_TRUE(m.MakeBasis(DVector3(0, 0, 1), DVector3(0, 1, 0)));
  const float rows[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ExpectRows(m, rows);

  DMatrix4 keep;
  keep.SetRotationZ(0.5f);
  DMatrix4 before = keep;
  static std::string warned;
  QReportHook old = qwarn_sethook([](const char* t) { warned += t; });
  EXPECT_FALSE(keep.MakeBasis(DVector3(0, 1, 0), DVector3(0, 1, 0)));
  qwarn_sethook(old);
  EXPECT_NE(
      warned.find("DMatrix4:MakeBasis(); forward and up are too close to eachother; need more difference"),
      std::string::npos);
  EXPECT_EQ(keep, before);
  // Opposite directions are not refused.
  EXPECT_TRUE(keep.MakeBasis(DVector3(0, -1, 0), DVector3(0, 1, 0)));
}

TEST(DMatrix4, PerspectiveMatchesTheOpenGLFormula) {
  DMatrix4 p;
  p.SetPerspective(90, 2, 1, 3);
  // f = 1/tan(45 deg) = 1
  const float rows[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}};
  ExpectRows(p, rows);
  // A point on the near plane centre goes to depth -1, on the far plane to +1.
  DVector3 o;
  p.TransformProjected(DVector3(0, 0, -1), &o);
  ExpectVec(o, 0, 0, -1);
  p.TransformProjected(DVector3(0, 0, -3), &o);
  ExpectVec(o, 0, 0, 1);
  p.TransformProjected(DVector3(2, 1, -1), &o);  // right/top edge at near
  ExpectVec(o, 1, 1, -1);
}

TEST(DMatrix4, PlanarShadowsProjectOntoThePlane) {
  DPlane3 ground;  // y = 0
  DMatrix4 m;
  m.SetPlanarShadow(ground, DVector3(0, 10, 0));
  // A point at (1, 5, 0) seen from (0, 10, 0) lands on y=0 at x = 2.
  DVector3 o;
  m.TransformProjected(DVector3(1, 5, 0), &o);
  ExpectVec(o, 2, 0, 0);
  DMatrix4 d;
  d.SetPlanarShadowDirectional(ground, DVector3(1, -1, 0));
  EXPECT_FLOAT_EQ(d.m[15], -1);  // k = n . dir
  d.TransformProjected(DVector3(0, 3, 0), &o);
  ExpectVec(o, 3, 0, 0);
}

TEST(DMatrix3, StorageIsRowMajorAndAgreesWithMatrix4) {
  DMatrix4 m4;
  m4.SetRotationZ(kPi / 2);
  m4.Translate(7, 8, 9);
  DMatrix3 m3;
  m3.FromMatrix4(m4);
  // Rz(90) = rows (0,-1,0), (1,0,0), (0,0,1): m[1] is row 0 column 1.
  EXPECT_NEAR(m3.m[1], -1, kTypesEps);
  EXPECT_NEAR(m3.m[3], 1, kTypesEps);
  DMatrix4 back;
  back.SetRotation(m3);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(back.At(r, c), m4.At(r, c));
  EXPECT_EQ(back.m[12], 0);
  EXPECT_EQ(back.m[15], 1);

  DMatrix3 a, b;
  a.FromMatrix4(m4);
  b = a;
  a.Multiply(b);  // Rz(180)
  EXPECT_NEAR(a.At(0, 0), -1, kTypesEps);
  EXPECT_NEAR(a.At(1, 1), -1, kTypesEps);
  EXPECT_NEAR(a.At(2, 2), 1, kTypesEps);
}

TEST(DQuaternion, FromEulerIsRxRyRzInDegrees) {
  DQuaternion q;
  q.FromEuler(90, 0, 0);
  DMatrix3 m;
  m.FromQuaternion(q);
  // Rx(90): (0,1,0) -> (0,0,1); column 1 of the matrix is the image of y.
  EXPECT_NEAR(m.At(0, 1), 0, kTypesEps);
  EXPECT_NEAR(m.At(1, 1), 0, kTypesEps);
  EXPECT_NEAR(m.At(2, 1), 1, kTypesEps);

  // Rx(90) Ry(90) Rz(90) applied to x: Rz -> y; Ry leaves y; Rx -> z.
  q.FromEuler(90, 90, 90);
  DMatrix4 m4;
  m4.FromQuaternion(q);
  DVector3 o;
  m4.TransformVector(DVector3(1, 0, 0), &o);
  ExpectVec(o, 0, 0, 1);
}

TEST(DQuaternion, HamiltonProductConjugateInverseAndLength) {
  DQuaternion i(0, 1, 0, 0), j(0, 0, 1, 0), k;
  k.Product(i, j);
  EXPECT_EQ(k.w, 0);
  EXPECT_EQ(k.z, 1);  // i j = k
  DQuaternion ji = j;
  ji.Multiply(i);
  EXPECT_EQ(ji.z, -1);  // j i = -k
  DQuaternion q(1, 2, 3, 4), c;
  q.Conjugate(&c);
  EXPECT_EQ(c.w, 1);
  EXPECT_EQ(c.x, -2);
  EXPECT_FLOAT_EQ(q.Length(), std::sqrt(30.0f));
  DQuaternion d;
  q.Div(2, &d);
  EXPECT_EQ(d.z, 2);
  DQuaternion u(0.5f, 0.5f, 0.5f, 0.5f), inv, id;
  u.GetInverse(&inv);
  id.Product(u, inv);
  EXPECT_NEAR(id.w, 1, kTypesEps);
  EXPECT_NEAR(id.x, 0, kTypesEps);
}

TEST(DQuaternion, AxisAngleTakesRadiansAndGivesDegrees) {
  DQuaternion q;
  q.FromAxisAngle(DVector3(0, 0, 5), kPi / 2);  // axis normalised
  EXPECT_NEAR(q.w, std::sqrt(0.5f), kTypesEps);
  EXPECT_NEAR(q.z, std::sqrt(0.5f), kTypesEps);
  DVector3 axis;
  float angle;
  q.ToAxisAngle(&axis, &angle);
  EXPECT_NEAR(angle, 90, 1e-3f);
  ExpectVec(axis, 0, 0, 1, 1e-4f);
  // No rotation: a defined axis and angle 0, never NaN.
  DQuaternion(1, 0, 0, 0).ToAxisAngle(&axis, &angle);
  EXPECT_EQ(angle, 0);
  EXPECT_FALSE(axis.IsNotFinite());
  DQuaternion(1.0000001f, 0, 0, 0).ToAxisAngle(&axis, &angle);
  EXPECT_FALSE(std::isnan(angle));
}

TEST(DQuaternion, ToEulerAndFromMatrix3) {
  // 30 degrees about y only: heading.
  DQuaternion q;
  q.FromEuler(0, 30, 0);
  DVector3 e;
  q.ToEuler(&e);
  ExpectVec(e, 0, 30 * kPi / 180, 0);
  q.FromEuler(-20, 0, 0);
  q.ToEuler(&e);
  ExpectVec(e, -20 * kPi / 180, 0, 0);
  q.FromEuler(0, 0, 15);
  q.ToEuler(&e);
  ExpectVec(e, 0, 0, 15 * kPi / 180);
  // Pole: 90 about z -> test = zw = 0.5 > 0.499.
  q.FromEuler(0, 0, 90);
  q.ToEuler(&e);
  EXPECT_EQ(e.z, float(3.141592653589793 / 2));
  EXPECT_EQ(e.x, 0);
  // The other pole: -90 about z, test = zw = -0.5 below -0.499.
  q.FromEuler(0, 0, -90);
  q.ToEuler(&e);
  EXPECT_EQ(e.z, float(-3.141592653589793 / 2));
  EXPECT_EQ(e.x, 0);
  EXPECT_NEAR(e.y, 0, kTypesEps);
  // At the pole the heading comes from x and w: (0.5, 0.5, 0.5, 0.5) has
  // test = 0.5 and heading 2 atan2(0.5, 0.5) = 90 degrees.
  DQuaternion(0.5f, 0.5f, 0.5f, 0.5f).ToEuler(&e);
  EXPECT_NEAR(e.y, kPi / 2, kTypesEps);
  EXPECT_EQ(e.z, float(3.141592653589793 / 2));

  const DQuaternion qs[] = {{1, 0, 0, 0},
                            {0, 1, 0, 0},
                            {0, 0, 1, 0},
                            {0, 0, 0, 1},
                            {0.5f, -0.5f, 0.5f, 0.5f},
                            {0.9238795f, 0.3826834f, 0, 0}};
  for (const DQuaternion& in : qs) {
    DMatrix3 m;
    m.FromQuaternion(in);
    DQuaternion r;
    r.FromMatrix3(m);
    float sign = (r.Dot(in) < 0) ? -1.0f : 1.0f;
    // invsqrt is an approximation: a few 1e-3 at most.
    EXPECT_NEAR(sign * r.w, in.w, 2e-3f);
    EXPECT_NEAR(sign * r.x, in.x, 2e-3f);
    EXPECT_NEAR(sign * r.y, in.y, 2e-3f);
    EXPECT_NEAR(sign * r.z, in.z, 2e-3f);
  }
  // Non-unit form: q of squared length 4 with n = 4 gives R.
  DMatrix3 m;
  m.FromQuaternionNorm(DQuaternion(0, 0, 0, 2), 4);  // 180 about z
  EXPECT_NEAR(m.At(0, 0), -1, kTypesEps);
  EXPECT_NEAR(m.At(1, 1), -1, kTypesEps);
  EXPECT_NEAR(m.At(2, 2), 1, kTypesEps);
}

TEST(DQuaternion, SlerpAndNlerp) {
  DQuaternion a(1, 0, 0, 0), b, out;
  b.FromAxisAngle(DVector3(0, 1, 0), kPi / 2);
  a.Slerp(b, 0.5f, &out);
  DVector3 axis;
  float angle;
  out.ToAxisAngle(&axis, &angle);
  EXPECT_NEAR(angle, 45, 1e-3f);
  a.Slerp(b, 0, &out);
  EXPECT_NEAR(out.w, 1, kTypesEps);
  a.Slerp(b, 1, &out);
  EXPECT_NEAR(out.y, b.y, kTypesEps);
  // With itself: unchanged.
  DQuaternion u(0.5f, 0.5f, 0.5f, 0.5f);
  u.Slerp(u, 0.3f, &out);
  EXPECT_NEAR(out.w, 0.5f, kTypesEps);
  EXPECT_NEAR(out.x, 0.5f, kTypesEps);
  // Nearly equal (sine below 0.001): the average, whatever t is.
  DQuaternion n1(1, 0, 0, 0), n2(0.9999995f, 0.0009f, 0, 0);
  n1.Slerp(n2, 0.9f, &out);
  EXPECT_NEAR(out.x, 0.00045f, 1e-7f);
  // Negative dot: the shorter arc through the negated target.
  DQuaternion negB(-b.w, -b.x, -b.y, -b.z);
  a.Slerp(negB, 0.5f, &out);
  out.ToAxisAngle(&axis, &angle);
  EXPECT_NEAR(angle, 45, 1e-3f);

  a.Nlerp(b, 0.5f, &out);
  EXPECT_NEAR(out.Length(), 1, 2e-3f);
  EXPECT_NEAR(out.y / out.w, std::tan(kPi / 8), 1e-3f);
}

TEST(DPlane3, FromPointsDistanceBehindAndNormalize) {
  DPlane3 p;
  EXPECT_EQ(p.normal, DVector3(0, 1, 0));
  EXPECT_EQ(p.distance, 0);
  // normal = (p0-p2) x (p1-p2) = (0,0,1) x (1,0,0) = (0,1,0), through y = 2.
  p.FromPoints(DVector3(0, 2, 1), DVector3(1, 2, 0), DVector3(0, 2, 0));
  ExpectVec(p.normal, 0, 1, 0);
  EXPECT_FLOAT_EQ(p.distance, -2);
  EXPECT_FLOAT_EQ(p.Distance(DVector3(5, 0, 5)), -2);
  EXPECT_FALSE(p.IsBehind(DVector3(0, 2, 0)));  // on the plane
  EXPECT_TRUE(p.IsBehind(DVector3(0, 1, 0)));
  EXPECT_FALSE(p.IsBehind(DVector3(0, 3, 0)));
  // Degenerate points: the up-vector fall-back.
  p.FromPoints(DVector3(1, 1, 1), DVector3(1, 1, 1), DVector3(1, 1, 1));
  ExpectVec(p.normal, 0, 1, 0);
  EXPECT_FLOAT_EQ(p.distance, -1);
  DPlane3 q(0, 3, 4, 10);
  q.Normalize();
  ExpectVec(q.normal, 0, 0.6f, 0.8f);
  EXPECT_FLOAT_EQ(q.distance, 2);
  q.Reset();
  EXPECT_EQ(q.normal, DVector3(0, 1, 0));
}

TEST(DBox, ContainsVolumeRadiusCornersAndUnion) {
  DBox b;
  EXPECT_EQ(b.min, DVector3());
  EXPECT_EQ(b.max, DVector3());
  b.Set(DVector3(1, 2, 3), DVector3(3, 6, 7));
  EXPECT_TRUE(b.Contains(1, 2, 3));   // minimum inclusive
  EXPECT_FALSE(b.Contains(3, 6, 7));  // maximum exclusive
  EXPECT_FALSE(b.Contains(2, 6, 4));
  EXPECT_TRUE(b.Contains(2.9f, 5.9f, 6.9f));
  EXPECT_FLOAT_EQ(b.GetVolume(), 2 * 4 * 4);
  EXPECT_FLOAT_EQ(b.GetRadius(), 3);  // diagonal (2,4,4) has length 6
  struct Corner {
    int code;
    DVector3 want;
  } corners[] = {{0, {1, 2, 3}}, {1, {3, 2, 3}}, {2, {1, 6, 3}}, {4, {1, 2, 7}},
                 {7, {3, 6, 7}}, {8, {0, 0, 0}}, {-1, {0, 0, 0}}};
  for (const Corner& c : corners) {
    DVector3 o(9, 9, 9);
    b.GetCorner(c.code, &o);
    EXPECT_EQ(o, c.want) << "code " << c.code;
  }
  DBox other(DVector3(0, 3, 4), DVector3(2, 8, 5));
  b.Union(other);
  EXPECT_EQ(b.min, DVector3(0, 2, 3));
  EXPECT_EQ(b.max, DVector3(3, 8, 7));
  b.Reset();
  EXPECT_EQ(b.max, DVector3());
}

TEST(MathTypes_DebugPrints, FormatsOfTheDebugLines) {
  static std::string out;
  out.clear();  // the program may run its tests more than once
  QReportHook old = qdbg_sethook([](const char* t) { out += t; });
  DVector3(1, 2, 3).DbgPrint("v");
  DQuaternion(1, 0.5f, 0, 0).DbgPrint("q");
  DPlane3().DbgPrint("p");
  DBox(DVector3(0, 0, 0), DVector3(1, 2, 3)).DbgPrint("b");
  DMatrix4 m;
  m.Translate(4, 5, 6);
  m.DbgPrint("m");
  DMatrix3().DbgPrint("m3");
  qdbg_sethook(old);
  const char* want =
      "( 1.000, 2.000, 3.000 ) [v]\n"
      "q: (0.500, 0.000, 0.000, w=1.000)\n"
      "DPlane3: normal(    0.00,    1.00,    0.00), distance     0.00 [p]\n"
      "Box (0.00,0.00,0.00)-(1.00,2.00,3.00) [b]\n"
      " _                                    _\n"
      "| Matrix4x4 'm'\n"
      "|     1.000     0.000     0.000     4.000\n"
      "|     0.000     1.000     0.000     5.000 |\n"
      "|     0.000     0.000     1.000     6.000 |\n"
      "|_    0.000     0.000     0.000     1.000_|\n"
      " ___ [DMatrix3 m3] ___\n"
      " |    1.000    0.000    0.000 | |    0.000    1.000    0.000 | |    0.000    0.000    1.000 |";
  EXPECT_EQ(out, want);
}

TEST(MathTypes_Storage, FieldOrderIsTheDocumentedOne) {
  DQuaternion q(1, 2, 3, 4);
  const float* qf = reinterpret_cast<const float*>(&q);
  EXPECT_EQ(qf[0], 1);  // w first
  EXPECT_EQ(qf[3], 4);
  DBox b(DVector3(1, 2, 3), DVector3(4, 5, 6));
  const float* bf = reinterpret_cast<const float*>(&b);
  EXPECT_EQ(bf[2], 3);  // min corner first
  EXPECT_EQ(bf[3], 4);
  DPlane3 p(7, 8, 9, 10);
  const float* pf = reinterpret_cast<const float*>(&p);
  EXPECT_EQ(pf[0], 7);  // normal, then distance
  EXPECT_EQ(pf[3], 10);
  DMatrix3 m3;
  m3.At(0, 1) = 5;  // row-major: row 0, column 1 at index 1
  EXPECT_EQ(m3.m[1], 5);
  DMatrix4 m4;
  m4.At(0, 1) = 5;  // column-major: row 0, column 1 at index 4
  EXPECT_EQ(m4.m[4], 5);
}

TEST(DQuaternion, ToEulerAgreesWithTheMatrixForCombinedAngles) {
  // q = qy(h) (x) qz(a) (x) qx(b): R = Ry(h) Rz(a) Rx(b), the order both
  // extractions assume.
  struct Case {
    float h, a, b;
  } cases[] = {{0.3f, 0.2f, -0.4f}, {-1.2f, 0.7f, 2.5f}, {2.9f, -1.1f, 0.05f}};
  for (const Case& c : cases) {
    DQuaternion qy, qz, qx;
    qy.FromAxisAngle(DVector3(0, 1, 0), c.h);
    qz.FromAxisAngle(DVector3(0, 0, 1), c.a);
    qx.FromAxisAngle(DVector3(1, 0, 0), c.b);
    DQuaternion q;
    q.Product(qy, qz);
    q.Multiply(qx);
    DVector3 e;
    q.ToEuler(&e);
    EXPECT_NEAR(e.y, c.h, 1e-5f);
    EXPECT_NEAR(e.z, c.a, 1e-5f);
    EXPECT_NEAR(e.x, c.b, 1e-5f);
    DMatrix4 m;
    m.FromQuaternion(q);
    float h, b, a;
    m.ToEuler(&h, &b, &a);
    EXPECT_NEAR(h, c.h, 1e-5f);
    EXPECT_NEAR(a, c.a, 1e-5f);
    EXPECT_NEAR(b, c.b, 1e-5f);
    // And the matrix equals the product of the elementary rotations.
    DMatrix4 ry, rz, rx, want;
    ry.SetRotationY(c.h);
    rz.SetRotationZ(c.a);
    rx.SetRotationX(c.b);
    want.Product(ry, rz);
    want.Multiply(rx);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], want.m[i], 1e-5f) << i;
  }
}
