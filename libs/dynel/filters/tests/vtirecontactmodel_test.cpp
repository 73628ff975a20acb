#include <dynel/vtirecontactmodel.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>

#include <testkit/reportcapture.h>

namespace {

VTireContactModel::Params Sample() {
  VTireContactModel::Params p;
  p.kn = 200000;
  p.kt = 80000;
  p.ks = 60000;
  p.cn = 0;
  p.ct = 0.06f;
  p.cs = 0.5f;
  p.relaxationT = 3;
  p.relaxationS = 0.3f;
  return p;
}

}  // namespace

TEST(VTireContactModel, ConstructsEmpty) {
  const VTireContactModel c;
  const VTireContactModel::Params& p = c.GetParams();
  for (float v : {p.kn, p.kt, p.ks, p.cn, p.ct, p.cs, p.relaxationT, p.relaxationS}) EXPECT_EQ(v, 0.0f);
  for (int i = 0; i < VTireContactModel::INPUTS; i++) EXPECT_EQ(c.GetInput(i), 0.0f);
  EXPECT_EQ(c.GetState(), 0.0f);
  EXPECT_EQ(c.GetIntegral(), 0.0f);
  EXPECT_EQ(c.GetNormalForce(), 0.0f);
  EXPECT_EQ(c.GetLongitudinalForce(), 0.0f);
  EXPECT_EQ(c.GetSpareOutput(), 0.0f);
  EXPECT_FALSE(c.IsDebug());
}

// Keys under the wheel's ".valdrin" subtree; the values the wheel filled in
// first are the defaults of the keys that are missing.
TEST(VTireContactModel, LoadReadsTheValdrinKeysOverTheWheelsValues) {
  const char* text =
      "wheel0\n{\n  tire_rate=140000\n  valdrin\n  {\n    kt=90000\n    ks=1234.5\n    cn=12\n"
      "    relaxation_t=2.5\n  }\n}\nwheel1\n{\n  valdrin\n  {\n    kn=1\n  }\n}\n";
  QInfo info("", QInfo::QUIET);
  info.ReadText(text, std::strlen(text));
  VTireContactModel c;
  c.SetParams(Sample());
  c.Load(info, "wheel0.valdrin");
  const VTireContactModel::Params& p = c.GetParams();
  EXPECT_EQ(p.kn, 200000.0f);  // missing: the wheel's
  EXPECT_EQ(p.kt, 90000.0f);
  EXPECT_EQ(p.ks, 1234.5f);
  EXPECT_EQ(p.cn, 12.0f);
  EXPECT_EQ(p.ct, 0.06f);
  EXPECT_EQ(p.cs, 0.5f);
  EXPECT_EQ(p.relaxationT, 2.5f);
  EXPECT_EQ(p.relaxationS, 0.3f);

  // A subtree that is not there changes nothing.
  c.Load(info, "wheel2.valdrin");
  EXPECT_EQ(c.GetParams().kt, 90000.0f);
}

TEST(VTireContactModel, InContactSpringAndBristle) {
  VTireContactModel c;
  c.SetParams(Sample());
  const float dt = 0.001f;
  // Wheel 2 mm into the surface, rolling at 20 m/s with 0.5 m/s of slip.
  c.SetInputs(-0.002f, 20.0f, 0.4f, 68.0f, 0.3f);
  float state = 0, integral = 0;
  for (int k = 0; k < 3; k++) {
    c.Step(dt);
    const float s = 68.0f * 0.3f - 20.0f - std::fabs(68.0f) * 3.0f * state;
    state += s * dt;
    integral += dt * 0.4f;
    EXPECT_FLOAT_EQ(c.GetNormalForce(), 200000.0f * -0.002f) << k;
    EXPECT_FLOAT_EQ(c.GetState(), state) << k;
    EXPECT_FLOAT_EQ(c.GetLongitudinalForce(), 80000.0f * state + 0.06f * s) << k;
    EXPECT_FLOAT_EQ(c.GetIntegral(), integral) << k;
    EXPECT_EQ(c.GetSpareOutput(), 0.0f);
  }
  EXPECT_GT(c.GetLongitudinalForce(), 0.0f);  // the tyre drives the wheel forward
}

TEST(VTireContactModel, OutOfContactEverythingIsZero) {
  VTireContactModel c;
  c.SetParams(Sample());
  c.SetInputs(-0.002f, 20.0f, 0.4f, 68.0f, 0.3f);
  c.Step(0.001f);
  ASSERT_NE(c.GetState(), 0.0f);
  c.SetInputs(0.01f, 20.0f, 0.4f, 68.0f, 0.3f);
  c.Step(0.001f);
  EXPECT_EQ(c.GetNormalForce(), 0.0f);
  EXPECT_EQ(c.GetLongitudinalForce(), 0.0f);
  EXPECT_EQ(c.GetSpareOutput(), 0.0f);
  EXPECT_EQ(c.GetState(), 0.0f);
  EXPECT_EQ(c.GetIntegral(), 0.0f);
  // At exactly 0 the wheel touches: in contact, with no normal force.
  c.SetInputs(0.0f, 0.0f, 0.0f, 10.0f, 0.3f);
  c.Step(0.001f);
  EXPECT_EQ(c.GetNormalForce(), 0.0f);
  EXPECT_NE(c.GetState(), 0.0f);
}

TEST(VTireContactModel, ClearIsTheWheelsReset) {
  VTireContactModel c;
  c.SetParams(Sample());
  c.SetInputs(-0.002f, 20.0f, 0.4f, 68.0f, 0.3f);
  c.Step(0.001f);
  c.Clear();
  EXPECT_EQ(c.GetState(), 0.0f);
  EXPECT_EQ(c.GetIntegral(), 0.0f);
  EXPECT_EQ(c.GetParams().kt, 80000.0f);
}

// One debug line per step in contact while debug output is on; none at all
// while it is off (the default), nor out of contact.
TEST(VTireContactModel, DebugLineOnlyWhenSwitchedOn) {
  ReportCapture capture;
  VTireContactModel c;
  c.SetParams(Sample());
  c.SetInputs(-0.002f, 20.0f, 0.4f, 68.0f, 0.3f);
  for (int k = 0; k < 10; k++) c.Step(0.001f);
  EXPECT_TRUE(capture.Debug().empty());
  c.SetDebug(true);
  c.Step(0.001f);
  c.Step(0.001f);
  c.SetInputs(0.01f, 0, 0, 0, 0.3f);
  c.Step(0.001f);
  ASSERT_EQ(capture.Debug().size(), 2u);
  char want[64];
  std::snprintf(want, sizeof(want), "Dt %f\n", 0.0);
  EXPECT_EQ(capture.Debug()[1].substr(0, 3), "Dt ");
  EXPECT_EQ(capture.Debug()[1].back(), '\n');
  EXPECT_EQ(capture.Total(), 0);
}
