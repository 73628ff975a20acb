// The solar position: the worked example of the algorithm's publication,
// a table of libnova's positions (tools/sun/make_sun_table.cpp), and each
// input refused with its own code, leaving the outputs as they were.
#include <engine/track/solarpositionrecord.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Exercises CalculateSolarPosition through the one record that carries both its inputs and its
// results. One test pins a single worked example to tight tolerances, another compares a whole
// table as angles between directions. The refusal test changes only the offending fields of a
// fresh record, so it relies on the initial values being acceptable, and the last test pins
// several of those.
constexpr double kRad = 3.14159265358979323846 / 180.0;

// Unit vector towards the sun from zenith and azimuth (eastward from north).
void Direction(double zenith, double azimuth, double* v) {
  // y is up, north is -z and east is +x: zenith 90 with azimuth 90 gives (1, 0, 0), and zenith 0
  // gives (0, 1, 0) for every azimuth.
  v[0] = std::sin(azimuth * kRad) * std::sin(zenith * kRad);
  v[1] = std::cos(zenith * kRad);
  v[2] = -std::cos(azimuth * kRad) * std::sin(zenith * kRad);
}

double AngleBetween(const double* a, const double* b) {
  const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  // Rounding can push the dot product of two nearly equal unit vectors slightly above 1, where
  // acos returns NaN, so the value is held within -1..1 first.
  return std::acos(d > 1 ? 1 : d < -1 ? -1 : d) / kRad;
}

}  // namespace

TEST(SolarPositionRecord, PublishedExampleAtGolden) {
  SolarPositionRecord r;
  r.year = 2003;
  r.month = 10;
  r.day = 17;
  r.hour = 12;
  r.minute = 30;
  r.second = 30;
  r.timezone = -7.0;
  r.deltaT = 67;
  r.longitude = -105.1786;
  r.latitude = 39.742476;
  r.elevation = 1830.14;
  r.pressure = 820;
  r.temperature = 11;
  r.slope = 30;
  r.azimuthRotation = -10;
  r.atmosRefract = 0.5667;
  r.function = SolarPositionRecord::ALL;
  ASSERT_EQ(CalculateSolarPosition(r), 0);
  // Local 12:30:30 at UTC-7 is 19:30:30 UT, 7.50833 hours after the noon at which the Julian day
  // begins; 7.50833 / 24 = 0.312847.
  EXPECT_NEAR(r.julianDay, 2452930.312847, 1e-6);
  EXPECT_NEAR(r.zenith, 50.11162, 1e-5);
  EXPECT_NEAR(r.azimuth, 194.34024, 1e-5);
  // The astronomical azimuth counts from south instead of north: 194.34024 - 180 = 14.34024.
  EXPECT_NEAR(r.azimuthAstro, 14.34024, 1e-5);
  EXPECT_NEAR(r.incidence, 25.18700, 1e-5);
}

TEST(SolarPositionRecord, MatchesLibnovaTable) {
  std::ifstream in(std::string(VT_TEST_DATA) + "/sun_positions.txt");
  ASSERT_TRUE(in) << "no sun_positions.txt";
  std::string line;
  int cases = 0;
  double worst = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    SolarPositionRecord r;
    double zenith, azimuth;
    // Latitude comes before longitude in a row. Inputs the table does not carry, such as pressure
    // and deltaT, keep the record's initial values.
    ss >> r.year >> r.month >> r.day >> r.hour >> r.minute >> r.second >> r.timezone >> r.latitude >>
        r.longitude >> zenith >> azimuth;
    // Reading the last number up to the end of the line sets only eof, so fail() means a missing
    // or malformed column.
    ASSERT_FALSE(ss.fail()) << line;
    ASSERT_EQ(CalculateSolarPosition(r), 0) << line;
    double ours[3], theirs[3];
    // Comparing directions instead of raw angles keeps azimuths 359.99 and 0.01 close together,
    // and ignores azimuth differences that mean little when the sun is near the zenith.
    Direction(r.zenith, r.azimuth, ours);
    Direction(zenith, azimuth, theirs);
    const double angle = AngleBetween(ours, theirs);
    EXPECT_LT(angle, 0.05) << line << " gives zenith " << r.zenith << ", azimuth " << r.azimuth;
    if (angle > worst) worst = angle;
    cases++;
  }
  // An empty or truncated table would otherwise pass, as the loop would have checked little or
  // nothing.
  EXPECT_GT(cases, 700);
  RecordProperty("worst_angle_degrees", std::to_string(worst));
}

TEST(SolarPositionRecord, EachInputRefusedWithItsCode) {
  struct Case {
    int code;
    // Lambdas without captures convert to this plain function pointer.
    void (*set)(SolarPositionRecord&);
  } cases[] = {
      {1, [](SolarPositionRecord& r) { r.year = 6001; }},
      {1, [](SolarPositionRecord& r) { r.year = -2001; }},
      {2, [](SolarPositionRecord& r) { r.month = 13; }},
      {2, [](SolarPositionRecord& r) { r.month = 0; }},
      {3, [](SolarPositionRecord& r) { r.day = 32; }},
      {4, [](SolarPositionRecord& r) { r.hour = 25; }},
      {4, [](SolarPositionRecord& r) { r.hour = -1; }},
      {5, [](SolarPositionRecord& r) { r.minute = 60; }},
      {5, [](SolarPositionRecord& r) { r.hour = 24, r.minute = 1; }},
      {6, [](SolarPositionRecord& r) { r.second = 60; }},
      {6, [](SolarPositionRecord& r) { r.hour = 24, r.second = 1; }},
      {7, [](SolarPositionRecord& r) { r.deltaT = 8001; }},
      {8, [](SolarPositionRecord& r) { r.timezone = 12.5; }},
      {8, [](SolarPositionRecord& r) { r.timezone = std::nan(""); }},
      {9, [](SolarPositionRecord& r) { r.longitude = -180.5; }},
      {10, [](SolarPositionRecord& r) { r.latitude = 90.5; }},
      {11, [](SolarPositionRecord& r) { r.elevation = -6500001; }},
      {12, [](SolarPositionRecord& r) { r.pressure = 5001; }},
      {13, [](SolarPositionRecord& r) { r.temperature = -273; }},
      {14, [](SolarPositionRecord& r) { r.slope = 361, r.function = SolarPositionRecord::ZA_INC; }},
      {15, [](SolarPositionRecord& r) { r.azimuthRotation = -361, r.function = SolarPositionRecord::ALL; }},
      {16, [](SolarPositionRecord& r) { r.atmosRefract = 5.5; }},
      // Slope and rotation count only where the incidence is asked for.
      {0, [](SolarPositionRecord& r) { r.slope = 361; }},
      // Hour 24 is midnight at the day's end.
      {0, [](SolarPositionRecord& r) { r.hour = 24; }},
  };
  for (const Case& c : cases) {
    SolarPositionRecord r;
    // Neither value is a possible result, so finding them unchanged after the call shows that a
    // refused input wrote nothing here.
    r.zenith = -1;
    r.azimuth = -2;
    c.set(r);
    EXPECT_EQ(CalculateSolarPosition(r), c.code);
    if (c.code != 0) {
      EXPECT_EQ(r.zenith, -1);
      EXPECT_EQ(r.azimuth, -2);
    } else {
      // The range check also proves that the -2 set above was overwritten.
      EXPECT_GE(r.azimuth, 0);
      EXPECT_LT(r.azimuth, 360);
    }
  }
}

TEST(SolarPositionRecord, InitialValues) {
  const SolarPositionRecord r;
  EXPECT_EQ(r.year, 2008);
  EXPECT_EQ(r.month, 6);
  EXPECT_EQ(r.day, 15);
  EXPECT_EQ(r.hour, 14);
  EXPECT_EQ(r.pressure, 1030);
  EXPECT_EQ(r.temperature, 10);
  // With ZA as the initial function the incidence is not asked for, which is why the slope of 361
  // above is accepted until a case sets ZA_INC.
  EXPECT_EQ(r.function, SolarPositionRecord::ZA);
}
