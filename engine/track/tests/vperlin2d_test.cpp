// Road noise: the two bases and the octave sum against values computed
// apart from this code (data/vperlin2d_golden.py, its output committed as
// data/vperlin2d_golden.txt), the mirror in x and y, the dead zones and the
// setters with their range warnings.
#include <engine/track/vperlin2d.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Golden {
  std::string kind;
  float x, y;
  double value;
};

std::vector<Golden> ReadGolden() {
  std::vector<Golden> out;
  std::ifstream in(std::string(VT_TEST_DATA) + "/vperlin2d_golden.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Golden g;
    s >> g.kind >> g.x >> g.y >> g.value;
    if (s) out.push_back(g);
  }
  return out;
}

// The generator the golden file calls "tuned".
VPerlin2D Tuned() {
  VPerlin2D p(VPerlin2D::SIMPLEX);
  p.SetFrequency(0, 2);
  p.SetFrequency(1, 4);
  p.SetOctaves(2);
  p.SetAmplitude(0, 0.1f);
  p.SetAmplitude(1, 0.05f);
  p.SetThreshold(0, 0.02f);
  p.SetThreshold(1, 0.01f);
  return p;
}

}  // namespace

TEST(VPerlin2D, MatchesTheIndependentlyComputedValues) {
  const std::vector<Golden> golden = ReadGolden();
  ASSERT_GE(golden.size(), 30u) << "tests/data/vperlin2d_golden.txt missing or cut short";
  const VPerlin2D simplex(VPerlin2D::SIMPLEX), value(VPerlin2D::VALUE), tuned = Tuned();
  for (const Golden& g : golden) {
    SCOPED_TRACE(g.kind + " " + std::to_string(g.x) + " " + std::to_string(g.y));
    float got;
    if (g.kind == "simplex")
      got = VPerlin2D::Simplex(g.x, g.y);
    else if (g.kind == "value")
      got = VPerlin2D::Value(std::fabs(g.x), std::fabs(g.y));
    else if (g.kind == "default_simplex")
      got = simplex.GetValue(g.x, g.y);
    else if (g.kind == "default_value")
      got = value.GetValue(g.x, g.y);
    else if (g.kind == "tuned")
      got = tuned.GetValue(g.x, g.y);
    else
      FAIL() << "unknown kind";
    // The script works in doubles, the generator in floats.
    EXPECT_NEAR(got, g.value, 2e-5);
  }
}

TEST(VPerlin2D, FreshGeneratorHasTheDocumentedValues) {
  VPerlin2D p(1);
  EXPECT_EQ(p.GetMode(), 1);
  EXPECT_EQ(p.GetOctaves(), 4);
  const float freq[4] = {1, 2, 4, 8}, pers[4] = {1, 0.5f, 0.25f, 0.125f};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(p.GetFrequency(i), freq[i]);
    EXPECT_FLOAT_EQ(p.GetPersistencePower(i), pers[i]);
    EXPECT_FLOAT_EQ(p.GetAmplitude(i), 1);
    EXPECT_FLOAT_EQ(p.GetThreshold(i), 0);
  }
  EXPECT_FLOAT_EQ(p.GetBaseFrequency(), 1);
  EXPECT_FLOAT_EQ(p.GetPersistence(), 0.5f);
  EXPECT_FLOAT_EQ(p.GetFrequencyStep(), 0.5f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(p.GetParam(i), 0);
  // With thresholds 0 the result is the plain sum of the four octaves.
  for (float x : {0.3f, 17.5f, 123.25f}) {
    float sum = 0;
    for (int i = 0; i < 4; i++) sum += VPerlin2D::Simplex(x * freq[i] * 0.15f, 2 * x * freq[i] * 0.15f);
    EXPECT_FLOAT_EQ(p.GetValue(x, 2 * x), sum);
  }
}

TEST(VPerlin2D, IsMirroredInBothAxes) {
  for (int mode : {VPerlin2D::VALUE, VPerlin2D::SIMPLEX}) {
    VPerlin2D p(mode);
    for (float x : {0.25f, 3.0f, 41.7f})
      for (float y : {0.5f, 5.0f, 99.1f}) {
        EXPECT_EQ(p.GetValue(-x, y), p.GetValue(x, y));
        EXPECT_EQ(p.GetValue(x, -y), p.GetValue(x, y));
        EXPECT_EQ(p.GetValue(-x, -y), p.GetValue(x, y));
      }
  }
}

TEST(VPerlin2D, ThresholdsCutADeadZoneOutOfEachOctave) {
  VPerlin2D p(VPerlin2D::SIMPLEX);
  p.SetAllAmplitudes(0.1f);
  // Every octave value of simplex noise times 0.1 stays within 0.2: a
  // threshold of 0.2 leaves nothing.
  p.SetAllThresholds(0.2f);
  for (float x = 0; x < 60; x += 1.37f) EXPECT_EQ(p.GetValue(x, x * 0.7f + 3), 0);
  // A smaller threshold takes its size off each octave that passes it, on
  // either side of zero.
  VPerlin2D one(VPerlin2D::SIMPLEX);
  one.SetOctaves(1);
  VPerlin2D cut = one;
  cut.SetThreshold(0, 0.05f);
  int above = 0, below = 0;
  for (float x = 0.1f; x < 40; x += 0.73f) {
    const float n = one.GetValue(x, 2 * x);
    const float want = n > 0.05f ? n - 0.05f : (n < -0.05f ? n + 0.05f : 0);
    EXPECT_FLOAT_EQ(cut.GetValue(x, 2 * x), want);
    above += n > 0.05f;
    below += n < -0.05f;
  }
  EXPECT_GT(above, 0);
  EXPECT_GT(below, 0);
}

TEST(VPerlin2D, SettersKeepToTheOctavesAndWarnOutsideThem) {
  VPerlin2D p(VPerlin2D::SIMPLEX);
  p.SetOctaves(2);
  ReportCapture rc;
  p.SetAmplitude(2, 0.5f);
  EXPECT_TRUE(rc.Warned("VPerlin2D:SetAmplitude(); octave 2 out of range (0..1)")) << rc.All();
  EXPECT_FLOAT_EQ(p.GetAmplitude(2), 1);
  p.SetFrequency(-1, 3);
  EXPECT_TRUE(rc.Warned("VPerlin2D:SetFrequency(); octave -1 out of range (0..1)")) << rc.All();
  p.SetFrequency(1, 3);
  EXPECT_FLOAT_EQ(p.GetFrequency(1), 3);
  // Thresholds are set for any of the four octaves; beyond them nothing.
  p.SetThreshold(3, 0.25f);
  p.SetThreshold(4, 1);
  p.SetThreshold(-1, 1);
  EXPECT_FLOAT_EQ(p.GetThreshold(3), 0.25f);
  EXPECT_EQ(rc.Total(), 2);
  // Counts above 4 (or below 0) are ignored.
  p.SetOctaves(5);
  EXPECT_EQ(p.GetOctaves(), 2);
  p.SetOctaves(-1);
  EXPECT_EQ(p.GetOctaves(), 2);
  p.SetOctaves(0);
  EXPECT_EQ(p.GetValue(3, 4), 0);
  // Parameters 0..2; other indices are ignored and read 0.
  p.SetParam(2, 7);
  p.SetParam(3, 9);
  EXPECT_EQ(p.GetParam(2), 7);
  EXPECT_EQ(p.GetParam(3), 0);
  EXPECT_EQ(p.GetParam(-1), 0);
}

TEST(VPerlin2D, BaseFrequencyStepAndPersistenceRecomputeTheTables) {
  VPerlin2D p;
  p.SetBaseFrequency(0.5f);
  const float base[4] = {0.5f, 1, 2, 4};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p.GetFrequency(i), base[i]);
  p.SetFrequencyStep(0.25f);
  const float step[4] = {0.5f, 2, 8, 32};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p.GetFrequency(i), step[i]);
  p.SetPersistence(0.3f);
  const float pers[4] = {1, 0.3f, 0.09f, 0.027f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(p.GetPersistencePower(i), pers[i]);
  EXPECT_EQ(p.GetFrequency(4), 0);
  EXPECT_EQ(p.GetPersistencePower(-1), 0);
}

TEST(VPerlin2D, PointsWithoutAFractionOrNotANumberGiveZero) {
  const float nan = std::nanf("");
  for (float v : {nan, INFINITY, 1e30f, 16777216.0f}) {
    EXPECT_EQ(VPerlin2D::Simplex(v, 1), 0);
    EXPECT_EQ(VPerlin2D::Simplex(1, -v), 0);
    EXPECT_EQ(VPerlin2D::Value(v, 1), 0);
  }
  VPerlin2D p;
  p.SetFrequency(0, 1e30f);
  EXPECT_TRUE(std::isfinite(p.GetValue(3, 4)));
  // Just inside the limit the bases still answer.
  EXPECT_TRUE(std::isfinite(VPerlin2D::Simplex(16777215.0f, 3.5f)));
  EXPECT_TRUE(std::isfinite(VPerlin2D::Value(16777215.0f, 3.5f)));
}
