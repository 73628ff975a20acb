// Every filter's coefficients against an independent bilinear transform of
// its continuous transfer function: data/tustin_bilinear.txt, written once by
// data/tustin_bilinear.py with SciPy's signal.bilinear (see there). Each line
// names the filter, its sample time and parameters; the filter is set up from
// them and its b and a must equal SciPy's within 1e-12 of the largest
// coefficient of the line (both are double precision, by different formulas).
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dynel/tustin1storderhp.h>
#include <dynel/tustin1storderlp.h>
#include <dynel/tustin2ndorderhp.h>
#include <dynel/tustin2ndorderlp.h>
#include <dynel/tustin2ndorderlpenhanced.h>
#include <dynel/tustin3rdorderhp.h>
#include <dynel/tustindifferentiator.h>
#include <dynel/tustinintegrator.h>
#include <dynel/tustinpid.h>
#include <dynel/tustinwheelspringdamper.h>

namespace {

struct Case {
  std::string name;
  double t;
  std::vector<double> params, b, a;
  std::string line;
};

std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  std::ifstream in(std::string(VT_TEST_DATA) + "/tustin_bilinear.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Case c;
    c.line = line;
    s >> c.name >> c.t;
    std::vector<double>* into = &c.params;
    std::string tok;
    while (s >> tok) {
      if (tok == "|") {
        into = into == &c.params ? &c.b : &c.a;
        continue;
      }
      into->push_back(std::stod(tok));
    }
    cases.push_back(c);
  }
  return cases;
}

// The coefficients of one channel: b0..bN, a1..aN.
template <int N>
void Coefficients(const TustinChannel<N>& c, std::vector<double>* b, std::vector<double>* a) {
  for (int i = 0; i <= N; i++) b->push_back(c.GetB(i));
  for (int i = 1; i <= N; i++) a->push_back(c.GetA(i));
}

// Sets up the named filter from the case and reads its coefficients; false
// for an unknown name.
bool Compute(const Case& c, std::vector<double>* b, std::vector<double>* a) {
  const std::vector<double>& p = c.params;
  if (c.name == "lp1") {
    Tustin1stOrderLp f;
    f.SetSampleTime(c.t);
    f.SetOmega(p[0]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "hp1") {
    Tustin1stOrderHp f;
    f.SetSampleTime(c.t);
    f.SetOmega(p[0]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "diff1") {
    TustinDifferentiator<1> f;
    f.SetSampleTime(c.t);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "diff2") {
    TustinDifferentiator<2> f;
    f.SetSampleTime(c.t);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "int1") {
    TustinIntegrator<1> f;
    f.SetSampleTime(c.t);
    f.SetGain(p[0]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "lp2" || c.name == "lp2vel" || c.name == "lp2acc") {
    Tustin2ndOrderLpEnhanced f;
    f.SetSampleTime(c.t);
    f.SetOmega(p[0]);
    f.SetZeta(p[1]);
    f.CalcCoefficients();
    if (c.name == "lp2") {
      Coefficients(f, b, a);
      // The plain low-pass computes the same.
      Tustin2ndOrderLp plain;
      plain.SetSampleTime(c.t);
      plain.SetOmega(p[0]);
      plain.SetZeta(p[1]);
      plain.CalcCoefficients();
      for (int i = 0; i <= 2; i++) EXPECT_EQ(plain.GetB(i), f.GetB(i)) << c.line;
      for (int i = 1; i <= 2; i++) EXPECT_EQ(plain.GetA(i), f.GetA(i)) << c.line;
    } else {
      Coefficients(c.name == "lp2vel" ? f.GetVelocityChannel() : f.GetAccelerationChannel(), b, a);
    }
  } else if (c.name == "hp2") {
    Tustin2ndOrderHp f;
    f.SetSampleTime(c.t);
    f.SetOmega(p[0]);
    f.SetZeta(p[1]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "hp3") {
    Tustin3rdOrderHp f;
    f.SetSampleTime(c.t);
    f.SetOmega(p[0]);
    f.SetZeta(p[1]);
    f.SetLambda(p[2]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "pid") {
    TustinPID f;
    f.SetSampleTime(c.t);
    f.SetScale(1.0 / (2.0 * c.t));
    f.SetGains(p[0], p[1], p[2]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else if (c.name == "wsd") {
    TustinWheelSpringDamper f;
    f.SetSampleTime(c.t);
    f.SetMass(p[0]);
    f.SetKa(p[1]);
    f.SetCa(p[2]);
    f.SetKb(p[3]);
    f.SetCb(p[4]);
    f.CalcCoefficients();
    Coefficients(f, b, a);
  } else {
    return false;
  }
  return true;
}

bool HasZeroDcGain(const std::string& n) {
  return n == "hp1" || n == "hp2" || n == "hp3" || n == "diff1" || n == "diff2" || n == "lp2vel" ||
         n == "lp2acc";
}

}  // namespace

TEST(TustinCoefficients, EqualAnIndependentBilinearTransform) {
  const std::vector<Case> cases = LoadCases();
  ASSERT_GE(cases.size(), 70u) << "tests/data/tustin_bilinear.txt missing or cut short";
  std::map<std::string, int> seen;
  for (const Case& c : cases) {
    std::vector<double> b, a;
    ASSERT_TRUE(Compute(c, &b, &a)) << "unknown filter in: " << c.line;
    ASSERT_EQ(b.size(), c.b.size()) << c.line;
    ASSERT_EQ(a.size(), c.a.size()) << c.line;
    double scale = 0;
    for (double v : c.b) scale = std::fmax(scale, std::fabs(v));
    for (double v : c.a) scale = std::fmax(scale, std::fabs(v));
    for (size_t i = 0; i < b.size(); i++)
      EXPECT_NEAR(b[i], c.b[i], 1e-12 * scale) << "b" << i << ": " << c.line;
    for (size_t i = 0; i < a.size(); i++)
      EXPECT_NEAR(a[i], c.a[i], 1e-12 * scale) << "a" << i + 1 << ": " << c.line;
    seen[c.name]++;
  }
  for (const char* n :
       {"lp1", "hp1", "diff1", "diff2", "int1", "lp2", "lp2vel", "lp2acc", "hp2", "hp3", "pid", "wsd"})
    EXPECT_GT(seen[n], 0) << n;
}

// Low-passes pass a constant unchanged (b0 + .. + bN = 1 - a1 - .. - aN), the
// spring-damper at its static gain kb / (ka + kb); the integrator has its pole
// at z = 1 (the a sum to 1); high-passes and differentiators block a constant
// (the b sum to 0).
TEST(TustinCoefficients, DcGainOfLowPassesIsUnitAndOfHighPassesZero) {
  for (const Case& c : LoadCases()) {
    std::vector<double> b, a;
    ASSERT_TRUE(Compute(c, &b, &a));
    double sb = 0, sa = 0;
    for (double v : b) sb += v;
    for (double v : a) sa += v;
    double scale = 0;
    for (double v : b) scale = std::fmax(scale, std::fabs(v));
    if (c.name == "lp1" || c.name == "lp2") {
      EXPECT_NEAR(sb, 1.0 - sa, 1e-14) << c.line;
    } else if (c.name == "wsd") {
      EXPECT_NEAR(sb / (1.0 - sa), c.params[3] / (c.params[1] + c.params[3]), 1e-12) << c.line;
    } else if (c.name == "int1") {
      EXPECT_DOUBLE_EQ(sa, 1.0) << c.line;  // the pole at z = 1
    } else if (HasZeroDcGain(c.name)) {
      EXPECT_NEAR(sb, 0.0, 1e-12 * scale) << c.line;
    }
  }
}

TEST(TustinCoefficients, SecondOrderLowPassAtTheMotionSettingsHasUnitDcGain) {
  Tustin2ndOrderLp f;
  f.SetSampleTime(0.001);
  f.SetOmega(20);
  f.SetZeta(0.65);
  f.CalcCoefficients();
  EXPECT_NEAR(f.GetB(0) + f.GetB(1) + f.GetB(2), 1.0 - f.GetA(1) - f.GetA(2), 1e-15);
}
