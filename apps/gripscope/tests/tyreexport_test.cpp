// The three text outputs to the byte: the report, the car-file block of a
// Pacejka 89/96, a Magic Formula 5.2 and a Magic Formula 6.1 tyre, and the
// ASCII table (its layout, and numbers equal to the tyre model's own).
#include "tyreexport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <engine/vehicle/vtiremodel.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>

namespace {

TEST(TyreExport, ReportIsTwoFixedLines) {
  EXPECT_EQ(TyreExport::Report(), "Pacejka analysis\n\nNo analysis done yet.\n");
}

// A value that five decimals would show as zero is written with an exponent instead: -3.7604e-6
// would become -0.00000, while -3.7604e-5 still shows as -0.00004. Zero itself keeps the five
// decimals, and its sign.
TEST(TyreExport, ValuesKeepFiveDecimalsAndSmallOnesTheirDigits) {
  struct Case {
    // The text shows the float that is stored, not the literal: 123456.789f is 123456.7890625,
    // hence the ending 78906.
    float v;
    const char* text;
  } cases[] = {
      {0.0f, "0.00000"},
      {1.65f, "1.65000"},
      {-34.0f, "-34.00000"},
      {-0.0001151f, "-0.00012"},
      {0.000005f, "5e-06"},
      {0.000001234f, "1.234e-06"},
      {-3.7604e-5f, "-0.00004"},
      {-3.7604e-6f, "-3.7604e-06"},
      {0.0000049f, "4.9e-06"},
      {-0.0f, "-0.00000"},
      {123456.789f, "123456.78906"},
  };
  for (const Case& c : cases) EXPECT_EQ(TyreExport::FormatValue(c.v), c.text) << c.v;
}

TEST(TyreExport, CarIniBlockOfAPacejka89Tyre) {
  // A new tyre has model 0 and its a, b and c coefficients at 0, so only the fields set below
  // differ from 0.00000 in the block.
  VTireModel t;
  t.a0 = 1.65f;
  t.a1 = -34.0f;
  t.a111 = -10.0f;
  t.b10 = 0.08f;
  t.b11 = 0.25f;
  t.b12 = -3.0f;
  // These two small values take different forms: c7 rounds to -0.00012, c17 would round to zero
  // and is written as 1.234e-06.
  t.c7 = -0.0001151f;
  t.c17 = 0.000001234f;
  std::string out;
  // The optimal slip angle is passed in degrees and written in radians: 5.729578 / 57.29578 = 0.1.
  // The slip ratio is written as passed.
  ASSERT_TRUE(TyreExport::CarIniBlock(t, 0.1f, 5.729578f, &out));
  const std::string expect =
      "pacejka\n{\n"
      "  ; Pacejka constants (Pacejka96 model)\n"
      "  model=0\n"
      "  ; Lateral coefficients\n"
      "  a0=1.65000\n  a1=-34.00000\n  a2=0.00000\n  a3=0.00000\n  a4=0.00000\n  a5=0.00000\n"
      "  a6=0.00000\n  a7=0.00000\n  a8=0.00000\n  a9=0.00000\n  a10=0.00000\n  a111=-10.00000\n"
      "  a112=0.00000\n  a12=0.00000\n  a13=0.00000\n"
      "  ; Longitudinal coefficients\n"
      "  b0=0.00000\n  b1=0.00000\n  b2=0.00000\n  b3=0.00000\n  b4=0.00000\n  b5=0.00000\n"
      "  b6=0.00000\n  b7=0.00000\n  b8=0.00000\n  b9=0.00000\n  b10=0.08000\n  b11=0.25000\n"
      "  b12=-3.00000\n"
      "  ; Aligning moment coefficients\n"
      "  c0=0.00000\n  c1=0.00000\n  c2=0.00000\n  c3=0.00000\n  c4=0.00000\n  c5=0.00000\n"
      "  c6=0.00000\n  c7=-0.00012\n  c8=0.00000\n  c9=0.00000\n  c10=0.00000\n  c11=0.00000\n"
      "  c12=0.00000\n  c13=0.00000\n  c14=0.00000\n  c15=0.00000\n  c16=0.00000\n  c17=1.234e-06\n"
      "  ; Statistical data (SR, SA in radians)\n"
      "  optimal_slipratio=0.10000\n"
      "  optimal_slipangle=0.10000\n"
      "}\n";
  EXPECT_EQ(out, expect);
}

TEST(TyreExport, CarIniBlockOfAMagicFormula52Tyre) {
  VTireModel t;
  // The model alone selects the kind of block. The scaling factors of a new tyre are 1, so just
  // the three set below stand out.
  t.model = VTireModel::MODEL_MF52;
  t.lkx = 0.8f;
  // lmy is written after lvmx and before lxal: the block follows the row order of the coefficient
  // choices, not the slot order, where lmy would be last.
  t.lmy = 1.5f;
  t.lgyr = 0.333333f;
  std::string out;
  ASSERT_TRUE(TyreExport::CarIniBlock(t, 0.1f, 5.0f, &out));
  const std::string expect =
      "pacejka\n{\n"
      "  ; Tire scaling factors for Magic Formula 5.2 tire model\n"
      "  model=1\n"
      "  ; Statistical data (SR, SA in radians)\n"
      "  lfz0=1.00000\n  lcx=1.00000\n  lmux=1.00000\n  lex=1.00000\n  lkx=0.80000\n  lhx=1.00000\n"
      "  lvx=1.00000\n  lgax=1.00000\n  lcy=1.00000\n  lmuy=1.00000\n  ley=1.00000\n  lky=1.00000\n"
      "  lhy=1.00000\n  lvy=1.00000\n  lgay=1.00000\n  ltr=1.00000\n  lres=1.00000\n  lgaz=1.00000\n"
      "  lmx=1.00000\n  lvmx=1.00000\n  lmy=1.50000\n  lxal=1.00000\n  lyka=1.00000\n  lvyka=1.00000\n"
      "  ls=1.00000\n  lsgkp=1.00000\n  lsgal=1.00000\n  lgyr=0.33333\n"
      "}\n";
  EXPECT_EQ(out, expect);
}

TEST(TyreExport, TyresWithoutACarIniBlockWriteNothing) {
  // The 7 stands for a model number that is none of the known ones; it must be refused as well.
  for (int model : {int(VTireModel::MODEL_PACEJKA2006), int(VTireModel::MODEL_MF61), 7}) {
    VTireModel t;
    t.model = model;
    // Filled beforehand, so the test notices if a refused export clears or partly writes the
    // string.
    std::string out = "untouched";
    EXPECT_FALSE(TyreExport::CarIniBlock(t, 0.1f, 5.0f, &out)) << model;
    EXPECT_EQ(out, "untouched");
    // HasCarIniBlock must give the same answer as CarIniBlock does for the model.
    EXPECT_FALSE(TyreExport::HasCarIniBlock(model));
  }
  EXPECT_TRUE(TyreExport::HasCarIniBlock(VTireModel::MODEL_PACEJKA89));
  EXPECT_TRUE(TyreExport::HasCarIniBlock(VTireModel::MODEL_MF52));
}

TEST(TyreExport, APacejka89BlockReadsBackToTheSameCurves) {
  QInfo car(VT_SOURCE_DIR "/data/cars/tyres/car.ini", 0);
  VTireModel t;
  t.Load(&car, "wheel0.pacejka");
  // Changed after Load, so the block must carry the tyre's present values and not those of the car
  // file.
  t.b11 = 0.004f;  // edited in the viewer
  t.b12 = 12.5f;
  std::string block;
  ASSERT_TRUE(TyreExport::CarIniBlock(t, 0.1f, 6.0f, &block));
  // The block is parsed from memory with ReadText; the name is only a label here and no file is
  // written.
  QInfo back("<memory>", QInfo::QUIET);
  back.ReadText(block.data(), block.size());
  VTireModel r;
  r.Load(&back, "pacejka");
  // Slots 0 to 45 are the a, b and c sets, the ones this kind of block holds.
  for (int slot = 0; slot < 46; slot++) {
    const float v = t.GetCoefficient(slot);
    // Five decimals are off by at most half of the last one, 0.000005; the relative part allows
    // for float rounding in large coefficients.
    EXPECT_NEAR(r.GetCoefficient(slot), v, 0.000005f + 1e-6f * std::fabs(v))
        << VTireModel::GetCoefficientName(slot);
  }
  // 6 degrees / 57.29578 = 0.10472 radians.
  EXPECT_FLOAT_EQ(back.GetFloat("pacejka.optimal_slipangle"), 0.10472f);
}

// The table's values, computed straight from the tyre model.
std::string Values(VTireModel t, bool lateral, float s, float m, int n) {
  // The tyre comes by value, so the caller's stays as it was.
  std::vector<float> v;
  // Fy is computed without slip ratio, but Fx keeps the tyre's slip angle; clearing both would
  // give other Fx numbers than the table.
  if (lateral) t.slipRatio = 0.0f;
  for (int i = 0; i < n; i++) {
    // The end m is not reached: from 0 to 2 in 134 steps, the last x is 2 * 133 / 134 = 1.985.
    const float x = s + (m - s) * float(i) / float(n);
    if (lateral)
      t.slipAngle = x * 57.29578f;
    else
      t.slipRatio = x * 100.0f;
    t.Calculate();
    v.push_back(lateral ? t.fy : t.fx);
  }
  // Starting at 0 means negative forces never set the scale. A curve that stays at or below zero
  // is divided by 1, which avoids a division by zero.
  float top = 0.0f;
  for (float f : v) top = f > top ? f : top;
  if (top <= 0.0f) top = 1.0f;
  std::string out;
  char buf[32];
  for (int i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%5.5f", double(v[size_t(i)] / top));
    out += buf;
    // A line break follows every seventh value and a blank each other one, the last included: 134
    // = 19 * 7 + 1, so the text ends with one value and a blank.
    out += i % 7 == 6 ? "\n" : " ";
  }
  return out;
}

// Loads the tyre anew on each call, so the expected numbers start from the same state as the tyres
// given to the export.
VTireModel SampleTyre(int wheel) {
  QInfo car(VT_SOURCE_DIR "/data/cars/tyres/car.ini", 0);
  VTireModel t;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "wheel%d.pacejka", wheel);
  t.Load(&car, prefix);
  t.load = 2.5f;
  t.camber = 0.0f;
  t.slipAngle = 3.0f;  // the slider's slip angle stays in the Fx part
  t.slipRatio = 4.0f;  // and the slider's slip ratio comes back after
  return t;
}

TEST(TyreExport, AsciiTableHoldsTheTyreModelsNumbers) {
  for (int wheel = 0; wheel < 4; wheel++) {
    SCOPED_TRACE(wheel);
    // The export works on the tyres themselves through pointers and changes their slips while it
    // samples, so the inputs are checked afterwards.
    VTireModel lon = SampleTyre(wheel), lat = SampleTyre(wheel);
    const std::string table = TyreExport::AsciiTable(&lon, &lat, 0.0f, 2.0f, 134);
    const std::string expect =
        "// ASCII export of Vorta's Gripscope\n"
        "// Values from SR=0.00 to 2.00, 134 steps, Fx normalized\n\n" +
        Values(SampleTyre(wheel), false, 0.0f, 2.0f, 134) +
        "\n\n// Values from SA=0.00 to 2.00 radians, 134 steps, Fy normalized\n\n" +
        Values(SampleTyre(wheel), true, 0.0f, 2.0f, 134);
    EXPECT_EQ(table, expect);
    // Every curve reaches 1 at its largest value.
    EXPECT_NE(table.find("1.00000"), std::string::npos);
    // Both tyres get the slider's inputs back.
    EXPECT_FLOAT_EQ(lon.slipRatio, 4.0f);
    EXPECT_FLOAT_EQ(lon.slipAngle, 3.0f);
    EXPECT_FLOAT_EQ(lat.slipRatio, 4.0f);
    EXPECT_FLOAT_EQ(lat.slipAngle, 3.0f);
    EXPECT_FLOAT_EQ(lat.load, 2.5f);
  }
}

TEST(TyreExport, AsciiTableLayout) {
  VTireModel lon = SampleTyre(0), lat = SampleTyre(0);
  // Splits at line breaks and keeps empty lines. Text after the last break counts as a line only
  // if there is some, so a final line break adds none.
  auto lines = [](const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(s.substr(at, nl - at));
    if (at < s.size()) out.push_back(s.substr(at));
    return out;
  };
  // Seven steps: the block ends with the seventh value's line break.
  std::vector<std::string> l = lines(TyreExport::AsciiTable(&lon, &lat, 0.0f, 1.0f, 7));
  // Two header lines and a blank, the values, two blanks, the second header, a blank and the
  // values: 9 lines.
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(std::count(l[3].begin(), l[3].end(), ' '), 6);
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(l[5], "");
  EXPECT_EQ(l[6], "// Values from SA=0.00 to 1.00 radians, 7 steps, Fy normalized");
  // Eight: the eighth value starts a new line and is followed by a blank.
  l = lines(TyreExport::AsciiTable(&lon, &lat, 0.0f, 1.0f, 8));
  ASSERT_EQ(l.size(), 10u);
  // Seven characters such as "0.12345" and the blank after them.
  EXPECT_EQ(l[4].size(), 8u);
  EXPECT_EQ(l[4].back(), ' ');
  EXPECT_EQ(l[5], "");
  EXPECT_EQ(l[6], "// Values from SA=0.00 to 1.00 radians, 8 steps, Fy normalized");
  // None: only the headers and the blank lines.
  EXPECT_EQ(TyreExport::AsciiTable(&lon, &lat, 0.0f, 2.0f, 0),
            "// ASCII export of Vorta's Gripscope\n"
            "// Values from SR=0.00 to 2.00, 0 steps, Fx normalized\n\n\n\n"
            "// Values from SA=0.00 to 2.00 radians, 0 steps, Fy normalized\n\n");
}

TEST(TyreExport, AsciiTableOfACurveNeverAboveZeroIsNotScaled) {
  VTireModel flat, flatLat;  // every coefficient 0: no force at all
  // The load is not zero, so the zero forces come from the coefficients alone.
  flat.load = flatLat.load = 3.0f;
  // The largest value is 0, so the scale falls back to 1 and the table shows zeros instead of the
  // result of 0 / 0.
  EXPECT_EQ(TyreExport::AsciiTable(&flat, &flatLat, 0.0f, 1.0f, 2),
            "// ASCII export of Vorta's Gripscope\n"
            "// Values from SR=0.00 to 1.00, 2 steps, Fx normalized\n\n"
            "0.00000 0.00000 \n\n"
            "// Values from SA=0.00 to 1.00 radians, 2 steps, Fy normalized\n\n"
            "0.00000 0.00000 ");
}

}  // namespace
