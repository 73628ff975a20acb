// Writes the table of sun positions that the sun's tests hold our solar
// position against: for a fixed list of dates, local times, time zones and
// places, libnova's solar position (which it gives for the equinox of
// J2000, so it is precessed to the date) turned into the horizon frame at
// the apparent sidereal time. The refraction near the horizon differs by
// up to 0.1 degree between formulas (libnova's ln_get_refraction_adj and
// Bennett's, which the sun's algorithm uses), so the table adds Bennett's
// (1030 mbar, 10 degrees C) while the sun stands above -0.26667 degrees:
// what is compared is the geometry. Azimuths are given eastward from north.
// Run once by hand; its output is committed:
//
//   build/tools/make_sun_table engine/track/tests/data/sun_positions.txt
//
// Deterministic: the same libnova writes the same bytes.
#include "novasun.h"

#include <cmath>
#include <cstdio>

namespace {

struct Place {
  double latitude, longitude, timezone;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sun_table <output file>\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "make_sun_table: can't write %s\n", argv[1]);
    return 1;
  }
  // Latitudes from the polar circles to the equator on both sides; local
  // time zones that fit the longitude and some that do not.
  const Place places[] = {{52, 5, 1},          {52.37, 4.89, 2},   {0, 0, 0},          {-33.87, 151.21, 10},
                          {64.15, -21.94, 0},  {40.71, -74.0, -5}, {-54.8, -68.3, -3}, {23.44, 90.4, 6},
                          {-23.44, -46.6, -3}, {35.68, 139.69, 9}, {78.2, 15.6, 1},    {-77.8, 166.7, 12},
                          {19.4, -99.1, -6},   {51.5, -0.12, 0},   {1.35, 103.8, 8},   {-41.3, 174.8, 12}};
  const int dates[][3] = {{2008, 7, 20}, {2008, 1, 1},   {2003, 10, 17}, {1995, 3, 21},
                          {2020, 6, 21}, {2024, 12, 21}, {2013, 9, 23},  {2031, 5, 5}};
  const int times[][3] = {{6, 30, 0}, {9, 15, 30}, {12, 0, 0}, {14, 45, 10}, {17, 20, 45}, {20, 5, 5}};
  std::fprintf(out,
               "# Sun positions made by libnova (tools/sun/make_sun_table.cpp); one case a line:\n"
               "# year month day hour minute second timezone latitude longitude zenith azimuth\n"
               "# (local time; degrees; zenith with refraction; azimuth eastward from north)\n");
  for (const Place& p : places)
    for (const auto& d : dates)
      for (const auto& t : times) {
        double zenith, azimuth;
        novasun::Position(d[0], d[1], d[2], t[0], t[1], t[2], p.timezone, p.latitude, p.longitude, &zenith,
                          &azimuth);
        double altitude = 90.0 - zenith;
        if (altitude >= -0.26667) {
          const double deg = 3.14159265358979323846 / 180.0;
          altitude += (1030.0 / 1010.0) * (283.0 / (273.0 + 10.0)) * 1.02 /
                      (60.0 * std::tan((altitude + 10.3 / (altitude + 5.11)) * deg));
        }
        std::fprintf(out, "%d %d %d %d %d %d %g %g %g %.6f %.6f\n", d[0], d[1], d[2], t[0], t[1], t[2],
                     p.timezone, p.latitude, p.longitude, 90.0 - altitude, azimuth);
      }
  std::fclose(out);
  return 0;
}
