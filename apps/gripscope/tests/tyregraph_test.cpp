// The graph object without a display: its ranges, sampling and peak, and
// loading a car's four tyres.
#include "tyregraph.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <engine/vehicle/vtiremodel.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

const char* const kSampleCar = VT_SOURCE_DIR "/data/cars/tyres/car.ini";

VTireModel GraphSampleTyre(int wheel) {
  QInfo car(kSampleCar, 0);
  VTireModel t;
  const std::string prefix = "wheel" + std::to_string(wheel) + ".pacejka";
  t.Load(&car, prefix.c_str());
  return t;
}

TEST(TyreGraph, RangesColoursAndScaleByKind) {
  struct Case {
    int kind;
    float xMin, xMax, yMin, yMax;
    int r, g, b;
    const char *title, *xUnit, *yUnit;
  } cases[] = {
      {0, -10, 10, -2, 2, 0, 0, 0, "Fx/Fz (normalized longitudinal force)", "SR", "N/N (\xB5)"},
      {1, -180, 180, -2, 2, 255, 0, 0, "Fy/Fz (normalized lateral force)", "SA", "N/N (\xB5)"},
      {2, -180, 180, -200, 200, 0, 128, 0, "Mz (aligning moment)", "SA", "Nm"},
      {5, -180, 180, -2000, 2000, 0, 0, 0, "?", "?", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TyreGraph g(c.kind);
    EXPECT_FLOAT_EQ(g.GetXMin(), c.xMin);
    EXPECT_FLOAT_EQ(g.GetXMax(), c.xMax);
    EXPECT_FLOAT_EQ(g.GetYMin(), c.yMin);
    EXPECT_FLOAT_EQ(g.GetYMax(), c.yMax);
    EXPECT_FLOAT_EQ(g.GetYScale(), 380.0f / (c.yMax - c.yMin));
    EXPECT_EQ(g.GetColor().GetR(), c.r);
    EXPECT_EQ(g.GetColor().GetG(), c.g);
    EXPECT_EQ(g.GetColor().GetB(), c.b);
    EXPECT_EQ(g.GetColor().GetA(), 255);
    EXPECT_STREQ(g.GetTitle(), c.title);
    EXPECT_STREQ(g.GetXUnit(), c.xUnit);
    EXPECT_STREQ(g.GetYUnit(), c.yUnit);
    EXPECT_EQ(g.GetSampleCount(), 290);
    EXPECT_EQ(g.GetFlags(), 0);
    EXPECT_EQ(g.GetWheel(), 0);
    EXPECT_EQ(g.GetTyre(), g.GetTyre(0));
    // Fresh tyres: no camber, no slip, 1 kN.
    for (int w = 0; w < 4; w++) {
      EXPECT_FLOAT_EQ(g.GetTyre(w)->load, 1.0f);
      EXPECT_FLOAT_EQ(g.GetTyre(w)->camber, 0.0f);
      EXPECT_FLOAT_EQ(g.GetTyre(w)->slipAngle, 0.0f);
      EXPECT_FLOAT_EQ(g.GetTyre(w)->slipRatio, 0.0f);
    }
  }
}

TEST(TyreGraph, SamplesAreTheTyreModelsValues) {
  for (int kind = 0; kind < 3; kind++) {
    for (int wheel = 0; wheel < 4; wheel++) {
      SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(wheel));
      TyreGraph g(kind);
      if (kind != 0) g.SetXRange(-20.0f, 20.0f);
      *g.GetTyre(wheel) = GraphSampleTyre(wheel);
      g.SelectWheel(wheel);
      VTireModel* t = g.GetTyre();
      t->load = 2.5f;
      t->camber = 1.0f;
      t->slipAngle = 2.0f;
      t->slipRatio = 3.0f;
      VTireModel ref = *t;
      g.Sample();
      float peakX = 0.0f, peakValue = 0.0f;
      for (int i = 0; i < 290; i++) {
        const float x = g.GetXMin() + (g.GetXMax() - g.GetXMin()) * float(i) / 290.0f;
        if (kind == 0)
          ref.slipRatio = x * 100.0f;
        else
          ref.slipAngle = x;
        ref.Calculate();
        const float v = kind == 0 ? ref.fx / 2500.0f : kind == 1 ? ref.fy / 2500.0f : ref.mz;
        ASSERT_EQ(g.GetSample(i), v) << i;
        if (v > peakValue) peakValue = v, peakX = x;
      }
      EXPECT_EQ(g.GetPeakX(), peakX);
      EXPECT_EQ(g.GetPeakValue(), peakValue);
      EXPECT_GT(g.GetPeakValue(), 0.0f);
      // The last sample lies one step short of the range's end.
      const float last = kind == 0 ? t->slipRatio / 100.0f : t->slipAngle;
      EXPECT_FLOAT_EQ(last, g.GetXMax() - (g.GetXMax() - g.GetXMin()) / 290.0f);
      // The other inputs are left as set.
      EXPECT_FLOAT_EQ(t->load, 2.5f);
      EXPECT_FLOAT_EQ(t->camber, 1.0f);
      if (kind == 0) {
        EXPECT_FLOAT_EQ(t->slipAngle, 2.0f);
      } else {
        EXPECT_FLOAT_EQ(t->slipRatio, 3.0f);
      }
    }
  }
}

TEST(TyreGraph, ACurveNeverAboveZeroPeaksAtZeroAndNoLoadDividesByOneNewton) {
  TyreGraph g(0);
  VTireModel* t = g.GetTyre();
  // Fx = Sv = b12 everywhere: a constant curve.
  t->b12 = -5.0f;
  t->load = 0.0f;
  g.Sample();
  EXPECT_EQ(g.GetPeakX(), 0.0f);
  EXPECT_EQ(g.GetPeakValue(), 0.0f);
  EXPECT_FLOAT_EQ(g.GetSample(0), -5.0f);
  // Positive and flat: the first of the equal maxima wins.
  t->b12 = 7.0f;
  g.Sample();
  EXPECT_FLOAT_EQ(g.GetPeakValue(), 7.0f);
  EXPECT_FLOAT_EQ(g.GetPeakX(), -10.0f);
}

// The working folder holds a car.ini of its own and a copy of the sample
// car under data/cars.
class TyreGraphCar : public ::testing::Test {
 protected:
  void SetUp() override {
    hadVorta = std::getenv("VORTA") != nullptr;
    if (hadVorta) saved = std::getenv("VORTA");
    ::unsetenv("VORTA");
  }
  void TearDown() override {
    if (hadVorta)
      ::setenv("VORTA", saved.c_str(), 1);
    else
      ::unsetenv("VORTA");
  }
  void InstallSample(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "data/cars");
    std::filesystem::copy(VT_SOURCE_DIR "/data/cars/tyres", root / "data/cars/tyres");
  }
  testkit::TempDir dir{true};
  bool hadVorta = false;
  std::string saved;
};

TEST_F(TyreGraphCar, LoadsFourWheelsAndKeepsTheInputs) {
  InstallSample(dir.path());
  // A stray car.ini in the working folder is no car.
  std::ofstream("car.ini") << "wheel0\n{\n  pacejka\n  {\n    model=1\n  }\n}\n";
  TyreGraph g(1);
  for (int w = 0; w < 4; w++) {
    g.GetTyre(w)->load = 2.5f;
    g.GetTyre(w)->camber = -2.0f;
    g.GetTyre(w)->slipRatio = 10.0f;
    g.GetTyre(w)->slipAngle = 4.0f;
  }
  g.SelectWheel(2);
  ReportCapture reports;
  g.LoadCar("tyres");
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_EQ(g.GetWheel(), 2);
  for (int w = 0; w < 4; w++) {
    SCOPED_TRACE(w);
    VTireModel expect = GraphSampleTyre(w);
    VTireModel* t = g.GetTyre(w);
    EXPECT_EQ(t->model, expect.model);
    for (int slot = 0; slot < VTireModel::COEFFICIENT_SLOTS; slot++)
      EXPECT_EQ(t->GetCoefficient(slot), expect.GetCoefficient(slot));
    EXPECT_EQ(t->pdx1, expect.pdx1);
    EXPECT_FLOAT_EQ(t->load, 2.5f);
    EXPECT_FLOAT_EQ(t->camber, -2.0f);
    EXPECT_FLOAT_EQ(t->slipRatio, 10.0f);
    EXPECT_FLOAT_EQ(t->slipAngle, 4.0f);
  }
  // Copying gives the same tyres and keeps the copy's inputs.
  TyreGraph other(2);
  other.GetTyre(1)->load = 4.0f;
  other.CopyTyres(g);
  EXPECT_EQ(other.GetTyre(3)->model, VTireModel::MODEL_MF61);
  EXPECT_EQ(other.GetTyre(1)->pdy1, g.GetTyre(1)->pdy1);
  EXPECT_FLOAT_EQ(other.GetTyre(1)->load, 4.0f);
}

// The sample car's four tyre variants draw alike: the normalised lateral
// force rises with the slip angle to a road tyre's peak on the positive side
// (the tyre's own slip angle, which the wheel hands over negated), and the
// aligning moment of every variant leans the same way at small angles.
TEST_F(TyreGraphCar, EverySampleTyreDrawsTheSameWayUp) {
  InstallSample(dir.path());
  TyreGraph lateral(1), moment(2);
  lateral.SetXRange(-20.0f, 20.0f);
  moment.SetXRange(-20.0f, 20.0f);
  ReportCapture reports;
  lateral.LoadCar("tyres");
  moment.LoadCar("tyres");
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  float momentAt2[4];
  for (int w = 0; w < 4; w++) {
    SCOPED_TRACE(w);
    lateral.SelectWheel(w);
    VTireModel* t = lateral.GetTyre();
    t->load = 4.0f;
    t->camber = 0.0f;
    t->slipRatio = 0.0f;
    lateral.Sample();
    EXPECT_GT(lateral.GetPeakX(), 2.0f);
    EXPECT_LT(lateral.GetPeakX(), 15.0f);
    EXPECT_GT(lateral.GetPeakValue(), 0.8f);
    EXPECT_LT(lateral.GetPeakValue(), 1.3f);
    moment.SelectWheel(w);
    VTireModel* m = moment.GetTyre();
    m->load = 4.0f;
    m->camber = 0.0f;
    m->slipRatio = 0.0f;
    m->slipAngle = 2.0f;
    m->Calculate();
    momentAt2[w] = m->mz;
    m->slipAngle = -2.0f;
    m->Calculate();
    momentAt2[w] -= m->mz;
  }
  for (int w = 1; w < 4; w++) EXPECT_EQ(momentAt2[w] > 0, momentAt2[0] > 0) << w;
}

TEST_F(TyreGraphCar, UnknownCarsGiveDefaultTyresAndVortaIsTheLastPlace) {
  TyreGraph g(0);
  g.GetTyre(0)->b2 = 1234.0f;
  {
    ReportCapture reports;
    g.LoadCar("nosuchcar");
    EXPECT_TRUE(reports.Warned("can't open")) << reports.All();
  }
  EXPECT_EQ(g.GetTyre(0)->b2, 0.0f);
  EXPECT_EQ(g.GetTyre(0)->model, 0);
  // Not in the working folder: the installation named by VORTA.
  testkit::TempDir install;
  InstallSample(install.path());
  ::setenv("VORTA", install.path().c_str(), 1);
  ReportCapture reports;
  g.LoadCar("tyres");
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_EQ(g.GetTyre(1)->model, VTireModel::MODEL_MF52);
  EXPECT_EQ(g.GetTyre(0)->b2, GraphSampleTyre(0).b2);
}

}  // namespace
