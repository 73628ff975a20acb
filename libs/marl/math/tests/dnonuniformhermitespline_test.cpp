// Hermite splines: the three tangent modes, the cached and the two direct
// evaluations, open and closed ends, against values worked out by hand.
#include <marl/dnonuniformhermitespline.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <cmath>
#include <cstring>

namespace {

const float kEps = 1e-5f;

// Keys (0, 0), (1, 1), (3, 0), (4, 0.2): uneven spacing, so the time
// weighting of mode 0 shows.
void FourKeys(DNonUniformHermiteSpline* s, bool closed, int mode) {
  s->flags = closed ? DNonUniformHermiteSpline::FLAG_CLOSED : 0;
  s->tangentMode = mode;
  s->AddPoint(0, 0);
  s->AddPoint(1, 1);
  s->AddPoint(3, 0);
  s->AddPoint(4, 0.2f);
}

}  // namespace

TEST(DNonUniformHermiteSpline, ConstructionDefaults) {
  DNonUniformHermiteSpline s;
  EXPECT_TRUE(s.IsClosed());
  EXPECT_EQ(s.tangentMode, 0);
  EXPECT_EQ(s.GetPointCount(), 0);
  EXPECT_EQ(s.GetCapacity(), 4);
  EXPECT_EQ(s.GetLargestTime(), 0);
  // No keys: every evaluation answers 0, derivatives too.
  float d = 7, dd = 7;
  EXPECT_EQ(s.Evaluate(1, &d, &dd), 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(dd, 0);
  EXPECT_EQ(s.EvaluateClamped(1), 0);
  EXPECT_EQ(s.EvaluateReflected(1), 0);
}

TEST(DNonUniformHermiteSpline, OneKeyIsConstantFromTimeZeroOn) {
  for (bool closed : {true, false}) {
    DNonUniformHermiteSpline s;
    s.flags = closed ? DNonUniformHermiteSpline::FLAG_CLOSED : 0;
    s.AddPoint(2, 5);
    for (float t : {0.0f, 1.0f, 2.0f, 2.5f, 100.0f}) {
      float d = 1;
      EXPECT_FLOAT_EQ(s.Evaluate(t, &d), 5) << t;
      EXPECT_EQ(d, 0);
      EXPECT_FLOAT_EQ(s.EvaluateClamped(t), 5) << t;
      EXPECT_FLOAT_EQ(s.EvaluateReflected(t), 5) << t;
    }
    EXPECT_EQ(s.Evaluate(-0.5f), 0);
    EXPECT_EQ(s.EvaluateClamped(-0.5f), 0);
    EXPECT_EQ(s.EvaluateReflected(-0.5f), 0);
  }
}

TEST(DNonUniformHermiteSpline, ClampedOpenThreeKeysGivesTheWorkedValue) {
  DNonUniformHermiteSpline s;
  s.flags = 0;
  s.AddPoint(0, 0);
  s.AddPoint(1, 1);
  s.AddPoint(2, 0);
  // m0 = 1 * (0 + 0.5), m1 = 1 * (0.5 - 0.5): 0.5 * 0.125 + 1 * 0.5.
  EXPECT_NEAR(s.EvaluateClamped(0.5f), 0.5625f, kEps);
}

// An inner segment has real neighbours on both sides, so the cached and both
// direct evaluations agree; the three tangent modes differ.
TEST(DNonUniformHermiteSpline, TangentModesOnAnInnerSegment) {
  struct Case {
    int mode;
    float value, derivative, second;
  } cases[] = {
      // m0 = 2 (0.5 - 0.25) = 0.5, m1 = 2 (-0.25 + 0.1) = -0.3
      {DNonUniformHermiteSpline::TANGENT_NONUNIFORM, 0.6f, -1.55f, -0.8f},
      // m0 = (0 - 0) / 2 = 0, m1 = (0.2 - 1) / 2 = -0.4
      {DNonUniformHermiteSpline::TANGENT_UNIFORM, 0.55f, -1.4f, -0.4f},
      // m0 stays 0 (|0| < |-1|), m1 is limited to 0.2 - 0 = 0.2
      {DNonUniformHermiteSpline::TANGENT_LIMITED, 0.475f, -1.55f, 0.2f},
      // Any other mode is uniform.
      {7, 0.55f, -1.4f, -0.4f},
  };
  for (const Case& c : cases) {
    for (bool closed : {false, true}) {
      DNonUniformHermiteSpline s;
      FourKeys(&s, closed, c.mode);
      float d, dd;
      EXPECT_NEAR(s.Evaluate(2, &d, &dd), c.value, kEps) << c.mode;
      EXPECT_NEAR(d, c.derivative, kEps) << c.mode;
      EXPECT_NEAR(dd, c.second, kEps) << c.mode;
      EXPECT_NEAR(s.EvaluateAt(2, nullptr, nullptr, 1), c.value, kEps);
      EXPECT_NEAR(s.EvaluateClamped(2, &d, &dd), c.value, kEps) << c.mode;
      EXPECT_NEAR(d, c.derivative, kEps);
      EXPECT_NEAR(dd, c.second, kEps);
      EXPECT_NEAR(s.EvaluateReflected(2, nullptr, nullptr, 1), c.value, kEps) << c.mode;
    }
  }
}

TEST(DNonUniformHermiteSpline, OpenEndsCachedClampedAndReflected) {
  DNonUniformHermiteSpline s;
  FourKeys(&s, false, 0);
  // First segment at t 0.5: the clamped and cached forms repeat key 0 as its
  // own predecessor (m0 0.5, m1 0.25); the reflected form mirrors key 1 to
  // (-1, -1) (m0 1).
  EXPECT_NEAR(s.Evaluate(0.5f), 0.53125f, kEps);
  EXPECT_NEAR(s.EvaluateClamped(0.5f), 0.53125f, kEps);
  EXPECT_NEAR(s.EvaluateReflected(0.5f), 0.59375f, kEps);
  // Past the last key (segment length taken from the one before): the
  // clamped and cached forms hold the last value, the reflected one goes on
  // along the mirrored key (5, 0.4).
  EXPECT_NEAR(s.Evaluate(4.5f), 0.2f, kEps);
  EXPECT_NEAR(s.EvaluateClamped(4.5f), 0.2f, kEps);
  EXPECT_NEAR(s.EvaluateReflected(4.5f), 0.3f, kEps);
  // A given segment is used as given.
  EXPECT_NEAR(s.EvaluateClamped(2, nullptr, nullptr, 1), 0.6f, kEps);
}

TEST(DNonUniformHermiteSpline, ClosedCachedRepeatsTheFirstKeyAtThePeriod) {
  // Keys (0, 0), (1, 1), (2, 0), (4, 0): the cached form takes key 3 as key 0
  // again at the period 4, so the neighbour after the third segment is key 1
  // at time 5; the direct forms wrap to key 0 at its own time.
  DNonUniformHermiteSpline s;
  s.AddPoint(0, 0);
  s.AddPoint(1, 1);
  s.AddPoint(2, 0);
  s.AddPoint(4, 0);
  // Segment 2 (2..4), s = 0.5: cached m0 = -1, m1 = 1; direct m0 = -1, m1 = 0.
  EXPECT_NEAR(s.Evaluate(3), -0.25f, kEps);
  EXPECT_NEAR(s.EvaluateClamped(3), -0.125f, kEps);
  EXPECT_NEAR(s.EvaluateReflected(3), -0.125f, kEps);
  // Segment 0 at 0.5: the predecessor is key 2 shifted back by the period
  // (cached) or key 3 at its own time (direct); both give a = 0.
  EXPECT_NEAR(s.Evaluate(0.5f), 0.5625f, kEps);
  EXPECT_NEAR(s.EvaluateClamped(0.5f), 0.5625f, kEps);
}

TEST(DNonUniformHermiteSpline, CachedTangentsFollowEveryChange) {
  DNonUniformHermiteSpline s;
  FourKeys(&s, false, 0);
  EXPECT_NEAR(s.Evaluate(2), 0.6f, kEps);
  s.tangentMode = DNonUniformHermiteSpline::TANGENT_UNIFORM;
  s.ComputeTangents();
  EXPECT_NEAR(s.Evaluate(2), 0.55f, kEps);
  // Replacing the key at index 3 marks the tangents out of date.
  s.tangentMode = 0;
  EXPECT_EQ(s.AddPoint(4, 0.2f, 3), 4);
  EXPECT_NEAR(s.Evaluate(2), 0.6f, kEps);
  s.AddPoint(4, 2.2f, 3);
  EXPECT_NEAR(s.Evaluate(2), s.EvaluateClamped(2), kEps);
  EXPECT_NE(s.Evaluate(2), 0.6f);
  s.RemovePoint(3);
  EXPECT_EQ(s.GetPointCount(), 3);
  EXPECT_NEAR(s.Evaluate(2), s.EvaluateClamped(2), kEps);
  s.SetType(1, 9);
  EXPECT_EQ(s.GetType(1), 9);
  EXPECT_NEAR(s.Evaluate(2), s.EvaluateClamped(2), kEps);
}

TEST(DNonUniformHermiteSpline, SegmentSearch) {
  DNonUniformHermiteSpline s;
  FourKeys(&s, false, 0);
  struct {
    float t;
    int segment;
  } cases[] = {{-1, 0}, {0, 0}, {0.99f, 0}, {1, 1}, {2.5f, 1}, {3, 2}, {4, 3}, {50, 3}};
  for (auto c : cases) EXPECT_EQ(s.FindSegment(c.t), c.segment) << c.t;
  // Sweeps, steps back and jumps agree with a plain scan (the search tries
  // the last segment first).
  DNonUniformHermiteSpline many;
  for (int i = 0; i < 37; i++) many.AddPoint(float(i) * 0.5f + float(i % 3) * 0.1f, 0);
  const float ts[] = {0, 0.3f, 0.6f, 0.7f, 1.2f, 5, 4.9f, 18.9f, 100, -3, 2, 2.1f, 2.2f, 2.7f, 0};
  for (float t : ts) {
    int want = 0;
    while (want + 1 < many.GetPointCount() && many.GetTime(want + 1) <= t) want++;
    EXPECT_EQ(many.FindSegment(t), want) << t;
  }
}

TEST(DNonUniformHermiteSpline, KeysGrowRemoveAndClear) {
  DNonUniformHermiteSpline s;
  for (int i = 0; i < 4; i++) EXPECT_EQ(s.AddPoint(float(i), float(i * i)), i + 1);
  EXPECT_EQ(s.GetCapacity(), 4);
  // A full spline grows to count + 50.
  EXPECT_EQ(s.AddPoint(4, 16), 5);
  EXPECT_EQ(s.GetCapacity(), 54);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(s.GetValue(i), float(i * i));
    EXPECT_EQ(s.GetTime(i), float(i));
  }
  s.SetType(2, 3);
  s.RemovePoint(1);
  EXPECT_EQ(s.GetPointCount(), 4);
  EXPECT_EQ(s.GetValue(1), 4);
  EXPECT_EQ(s.GetType(1), 3);
  EXPECT_EQ(s.GetValue(3), 16);
  // Out of range: nothing happens, 0 is answered.
  s.RemovePoint(4);
  s.RemovePoint(-1);
  s.SetType(10, 1);
  EXPECT_EQ(s.GetPointCount(), 4);
  EXPECT_EQ(s.GetValue(-1), 0);
  EXPECT_EQ(s.GetValue(4), 0);
  EXPECT_EQ(s.GetType(9), 0);
  // Indices below -1 name no key.
  EXPECT_EQ(s.AddPoint(1, 1, -5), 4);
  EXPECT_EQ(s.GetPointCount(), 4);
  // The largest time survives Clear.
  EXPECT_EQ(s.GetLargestTime(), 4);
  s.Clear();
  EXPECT_EQ(s.GetPointCount(), 0);
  EXPECT_EQ(s.GetLargestTime(), 4);
  EXPECT_EQ(s.Evaluate(1), 0);
}

TEST(DNonUniformHermiteSpline, ResizeKeepsWhatFits) {
  DNonUniformHermiteSpline s;
  for (int i = 0; i < 4; i++) s.AddPoint(float(i), float(10 + i));
  ASSERT_TRUE(s.Resize(2));
  EXPECT_EQ(s.GetCapacity(), 2);
  EXPECT_EQ(s.GetPointCount(), 2);
  EXPECT_EQ(s.GetValue(1), 11);
  ASSERT_TRUE(s.Resize(100));
  EXPECT_EQ(s.GetValue(0), 10);
  EXPECT_EQ(s.GetValue(1), 11);
  EXPECT_EQ(s.GetPointCount(), 2);
}

TEST(DNonUniformHermiteSpline, EqualKeyTimesEvaluateWithoutDividingByZero) {
  DNonUniformHermiteSpline s;
  s.flags = 0;
  s.AddPoint(0, 1);
  s.AddPoint(1, 2);
  s.AddPoint(1, 3);
  s.AddPoint(2, 4);
  for (int seg = 0; seg < 4; seg++) {
    float v = s.EvaluateAt(1, nullptr, nullptr, seg);
    EXPECT_TRUE(std::isfinite(v)) << seg;
    EXPECT_TRUE(std::isfinite(s.EvaluateClamped(1, nullptr, nullptr, seg))) << seg;
    EXPECT_TRUE(std::isfinite(s.EvaluateReflected(1, nullptr, nullptr, seg))) << seg;
  }
  EXPECT_NEAR(s.Evaluate(1), 3, kEps);
}

// Several curves at once: bit for bit what EvaluateAt gives each, for curves
// keyed at the same times and at other ones, open and closed, empty, with
// equal keys (an empty segment), segments out of range and times before the
// first key or beyond the last; derivatives only where asked.
TEST(DNonUniformHermiteSpline, EvaluateEachAtMatchesEvaluateAt) {
  DNonUniformHermiteSpline a, b, c, d, e, f;
  FourKeys(&a, false, 0);
  a.AddPoint(4, 0.5f);  // an empty segment
  b.flags = 0;
  for (float t : {0.0f, 1.0f, 3.0f, 4.0f, 4.0f}) b.AddPoint(t, 2 - t * t * 0.1f);  // a's times
  FourKeys(&c, true, 1);
  d.flags = 0;
  for (float t : {0.0f, 0.7f, 2.9f, 5.0f}) d.AddPoint(t, std::sin(t));  // times of its own
  // e: no keys; f: one key.
  f.AddPoint(0.5f, 3);
  DNonUniformHermiteSpline* curves[] = {&a, &b, &c, &d, &e, &f, &a};
  const int n = 7;
  for (int segment : {-1, 0, 1, 2, 3, 4, 9}) {
    for (float t : {-0.5f, -0.0f, 0.0f, 0.25f, 1.0f, 2.5f, 3.0f, 3.99f, 4.0f, 4.5f, 7.0f}) {
      for (uint32_t mask : {0u, 0x7u, 0x55u}) {
        SCOPED_TRACE(testing::Message() << "segment " << segment << " t " << t << " mask " << mask);
        float values[n], derivatives[n];
        for (float& x : derivatives) x = 99;
        DNonUniformHermiteSpline::EvaluateEachAt(curves, n, t, segment, values, derivatives, mask);
        for (int k = 0; k < n; k++) {
          float derivative = 99;
          const float value =
              curves[k]->EvaluateAt(t, (mask >> k) & 1 ? &derivative : nullptr, nullptr, segment);
          EXPECT_EQ(std::memcmp(&values[k], &value, sizeof(value)), 0) << "curve " << k;
          EXPECT_EQ(std::memcmp(&derivatives[k], &derivative, sizeof(derivative)), 0) << "curve " << k;
        }
      }
    }
  }
}
