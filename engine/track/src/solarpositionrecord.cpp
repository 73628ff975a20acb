/*
 * Works out where the sun stands in the sky for one place and moment. CalculateSolarPosition has
 * Validate check the record, turns the date into Julian time, sums the series tables for the
 * earth's place on its orbit, corrects for nutation and aberration, moves the view from the
 * earth's centre to the observer and adds refraction. The results go into the same record at the
 * very end, so a refused record keeps its old ones. Angles are held in degrees and converted just
 * before each trigonometric call, while the series work in radians. The tables are constant and no
 * other state is shared between calls.
 */
#include <engine/track/solarpositionrecord.h>

#include <cmath>

namespace {

constexpr double kPi = 3.1415926535897932384626433832795028841971;
constexpr double kSunRadius = 0.26667;  // degrees

double Rad(double d) {
  return d * kPi / 180.0;
}
double Deg(double r) {
  return r * 180.0 / kPi;
}

// Brings an angle into one turn: 725 becomes 5, and -30 becomes 330 because floor rounds towards
// minus infinity. A negative input extremely close to zero can round up to 360 itself.
double Limit360(double d) {
  d /= 360.0;
  double f = 360.0 * (d - std::floor(d));
  if (f < 0) f += 360.0;
  return f;
}

// Periodic terms of the earth's heliocentric longitude, latitude and radius
// (VSOP87, as the algorithm tabulates them): amplitude, phase (rad) and
// frequency (rad per Julian millennium).
struct Term {
  double a, b, c;
};

const Term kL0[] = {{175347046.0, 0, 0},
                    {3341656.0, 4.6692568, 6283.07585},
                    {34894.0, 4.6261, 12566.1517},
                    {3497.0, 2.7441, 5753.3849},
                    {3418.0, 2.8289, 3.5231},
                    {3136.0, 3.6277, 77713.7715},
                    {2676.0, 4.4181, 7860.4194},
                    {2343.0, 6.1352, 3930.2097},
                    {1324.0, 0.7425, 11506.7698},
                    {1273.0, 2.0371, 529.691},
                    {1199.0, 1.1096, 1577.3435},
                    {990, 5.233, 5884.927},
                    {902, 2.045, 26.298},
                    {857, 3.508, 398.149},
                    {780, 1.179, 5223.694},
                    {753, 2.533, 5507.553},
                    {505, 4.583, 18849.228},
                    {492, 4.205, 775.523},
                    {357, 2.92, 0.067},
                    {317, 5.849, 11790.629},
                    {284, 1.899, 796.298},
                    {271, 0.315, 10977.079},
                    {243, 0.345, 5486.778},
                    {206, 4.806, 2544.314},
                    {205, 1.869, 5573.143},
                    {202, 2.458, 6069.777},
                    {156, 0.833, 213.299},
                    {132, 3.411, 2942.463},
                    {126, 1.083, 20.775},
                    {115, 0.645, 0.98},
                    {103, 0.636, 4694.003},
                    {102, 0.976, 15720.839},
                    {102, 4.267, 7.114},
                    {99, 6.21, 2146.17},
                    {98, 0.68, 155.42},
                    {86, 5.98, 161000.69},
                    {85, 1.3, 6275.96},
                    {85, 3.67, 71430.7},
                    {80, 1.81, 17260.15},
                    {79, 3.04, 12036.46},
                    {75, 1.76, 5088.63},
                    {74, 3.5, 3154.69},
                    {74, 4.68, 801.82},
                    {70, 0.83, 9437.76},
                    {62, 3.98, 8827.39},
                    {61, 1.82, 7084.9},
                    {57, 2.78, 6286.6},
                    {56, 4.39, 14143.5},
                    {56, 3.47, 6279.55},
                    {52, 0.19, 12139.55},
                    {52, 1.33, 1748.02},
                    {51, 0.28, 5856.48},
                    {49, 0.49, 1194.45},
                    {41, 5.37, 8429.24},
                    {41, 2.4, 19651.05},
                    {39, 6.17, 10447.39},
                    {37, 6.04, 10213.29},
                    {37, 2.57, 1059.38},
                    {36, 1.71, 2352.87},
                    {36, 1.78, 6812.77},
                    {33, 0.59, 17789.85},
                    {30, 0.44, 83996.85},
                    {30, 2.74, 1349.87},
                    {25, 3.16, 4690.48}};
// This table is multiplied by the time once. Its constant gives the steady motion: 628331966747 /
// 1e8 = 6283.32 rad per millennium, which is about 1000 turns, or one a year.
const Term kL1[] = {{628331966747.0, 0, 0},
                    {206059.0, 2.678235, 6283.07585},
                    {4303.0, 2.6351, 12566.1517},
                    {425.0, 1.59, 3.523},
                    {119.0, 5.796, 26.298},
                    {109.0, 2.966, 1577.344},
                    {93, 2.59, 18849.23},
                    {72, 1.14, 529.69},
                    {68, 1.87, 398.15},
                    {67, 4.41, 5507.55},
                    {59, 2.89, 5223.69},
                    {56, 2.17, 155.42},
                    {45, 0.4, 796.3},
                    {36, 0.47, 775.52},
                    {29, 2.65, 7.11},
                    {21, 5.34, 0.98},
                    {19, 1.85, 5486.78},
                    {19, 4.97, 213.3},
                    {17, 2.99, 6275.96},
                    {16, 0.03, 2544.31},
                    {16, 1.43, 2146.17},
                    {15, 1.21, 10977.08},
                    {12, 2.83, 1748.02},
                    {12, 3.26, 5088.63},
                    {12, 5.27, 1194.45},
                    {12, 2.08, 4694},
                    {11, 0.77, 553.57},
                    {10, 1.3, 6286.6},
                    {10, 4.24, 1349.87},
                    {9, 2.7, 242.73},
                    {9, 5.64, 951.72},
                    {8, 5.3, 2352.87},
                    {6, 2.65, 9437.76},
                    {6, 4.67, 4690.48}};
const Term kL2[] = {
    {52919.0, 0, 0},   {8720.0, 1.0721, 6283.0758}, {309.0, 0.867, 12566.152}, {27, 0.05, 3.52},
    {16, 5.19, 26.3},  {16, 3.68, 155.42},          {10, 0.76, 18849.23},      {9, 2.06, 77713.77},
    {7, 0.83, 775.52}, {5, 4.66, 1577.34},          {4, 1.03, 7.11},           {4, 3.44, 5573.14},
    {3, 5.14, 796.3},  {3, 6.05, 5507.55},          {3, 1.19, 242.73},         {3, 6.12, 529.69},
    {3, 0.31, 398.15}, {3, 2.28, 553.57},           {2, 4.38, 5223.69},        {2, 3.75, 0.98}};
const Term kL3[] = {{289.0, 5.844, 6283.076}, {35, 0, 0},         {17, 5.49, 12566.15}, {3, 5.2, 155.42},
                    {1, 4.72, 3.52},          {1, 5.3, 18849.23}, {1, 5.97, 242.73}};
const Term kL4[] = {{114.0, 3.142, 0}, {8, 4.13, 6283.08}, {1, 3.84, 12566.15}};
const Term kL5[] = {{1, 3.14, 0}};

// The latitude is tiny, as the ecliptic is practically the plane of the earth's orbit: the largest
// row is 280 / 1e8 rad, about 0.00016 degrees.
const Term kB0[] = {{280.0, 3.199, 84334.662},
                    {102.0, 5.422, 5507.553},
                    {80, 3.88, 5223.69},
                    {44, 3.7, 2352.87},
                    {32, 4, 1577.34}};
const Term kB1[] = {{9, 3.9, 5507.55}, {6, 1.73, 5223.69}};

// Distances come out in astronomical units. The constant gives 1.00014 and the second row swings
// it by 0.0167 either way, once a year, so the radius runs from about 0.983 to 1.017.
const Term kR0[] = {{100013989.0, 0, 0},
                    {1670700.0, 3.0984635, 6283.07585},
                    {13956.0, 3.05525, 12566.1517},
                    {3084.0, 5.1985, 77713.7715},
                    {1628.0, 1.1739, 5753.3849},
                    {1576.0, 2.8469, 7860.4194},
                    {925.0, 5.453, 11506.77},
                    {542.0, 4.564, 3930.21},
                    {472.0, 3.661, 5884.927},
                    {346.0, 0.964, 5507.553},
                    {329.0, 5.9, 5223.694},
                    {307.0, 0.299, 5573.143},
                    {243.0, 4.273, 11790.629},
                    {212.0, 5.847, 1577.344},
                    {186.0, 5.022, 10977.079},
                    {175.0, 3.012, 18849.228},
                    {110.0, 5.055, 5486.778},
                    {98, 0.89, 6069.78},
                    {86, 5.69, 15720.84},
                    {86, 1.27, 161000.69},
                    {65, 0.27, 17260.15},
                    {63, 0.92, 529.69},
                    {57, 2.01, 83996.85},
                    {56, 5.24, 71430.7},
                    {49, 3.25, 2544.31},
                    {47, 2.58, 775.52},
                    {45, 5.54, 9437.76},
                    {43, 6.01, 6275.96},
                    {39, 5.36, 4694},
                    {38, 2.39, 8827.39},
                    {37, 0.83, 19651.05},
                    {37, 4.9, 12139.55},
                    {36, 1.67, 12036.46},
                    {35, 1.84, 2942.46},
                    {33, 0.24, 7084.9},
                    {32, 0.18, 5088.63},
                    {32, 1.78, 398.15},
                    {28, 1.21, 6286.6},
                    {28, 1.9, 6279.55},
                    {26, 4.59, 10447.39}};
const Term kR1[] = {{103019.0, 1.10749, 6283.07585},
                    {1721.0, 1.0644, 12566.1517},
                    {702.0, 3.142, 0},
                    {32, 1.02, 18849.23},
                    {31, 2.84, 5507.55},
                    {25, 1.32, 5223.69},
                    {18, 1.42, 1577.34},
                    {10, 5.91, 10977.08},
                    {9, 1.42, 6275.96},
                    {9, 0.27, 5486.78}};
const Term kR2[] = {{4359.0, 5.7846, 6283.0758}, {124.0, 5.579, 12566.152}, {12, 3.14, 0},
                    {9, 3.63, 77713.77},         {6, 1.87, 5573.14},        {3, 5.47, 18849.23}};
const Term kR3[] = {{145.0, 4.273, 6283.076}, {7, 3.92, 12566.15}};
const Term kR4[] = {{4, 2.56, 6283.08}};

// The tables differ in length, so each pointer travels with its own count. The macro below takes
// that count from the array's size and works only on real arrays, not on pointers.
struct Series {
  const Term* terms;
  int count;
};
#define VT_SERIES(t) \
  { t, int(sizeof(t) / sizeof(t[0])) }
// The order is part of the formula: the index is the power of time by which EarthValue multiplies
// the table's sum. The caller passes the lengths 6, 2 and 5 as plain numbers, so adding or
// removing a table means changing them there too.
const Series kL[] = {VT_SERIES(kL0), VT_SERIES(kL1), VT_SERIES(kL2),
                     VT_SERIES(kL3), VT_SERIES(kL4), VT_SERIES(kL5)};
const Series kB[] = {VT_SERIES(kB0), VT_SERIES(kB1)};
const Series kR[] = {VT_SERIES(kR0), VT_SERIES(kR1), VT_SERIES(kR2), VT_SERIES(kR3), VT_SERIES(kR4)};
#undef VT_SERIES

// Nutation in longitude and obliquity: the multiples of the five
// fundamental arguments (D, M, M', F, Omega) and the coefficients
// (a + b T) for longitude and (c + d T) for obliquity, 0.0001 arcseconds.
const signed char kY[][5] = {
    {0, 0, 0, 0, 1},   {-2, 0, 0, 2, 2},  {0, 0, 0, 2, 2},   {0, 0, 0, 0, 2},  {0, 1, 0, 0, 0},
    {0, 0, 1, 0, 0},   {-2, 1, 0, 2, 2},  {0, 0, 0, 2, 1},   {0, 0, 1, 2, 2},  {-2, -1, 0, 2, 2},
    {-2, 0, 1, 0, 0},  {-2, 0, 0, 2, 1},  {0, 0, -1, 2, 2},  {2, 0, 0, 0, 0},  {0, 0, 1, 0, 1},
    {2, 0, -1, 2, 2},  {0, 0, -1, 0, 1},  {0, 0, 1, 2, 1},   {-2, 0, 2, 0, 0}, {0, 0, -2, 2, 1},
    {2, 0, 0, 2, 2},   {0, 0, 2, 2, 2},   {0, 0, 2, 0, 0},   {-2, 0, 1, 2, 2}, {0, 0, 0, 2, 0},
    {-2, 0, 0, 2, 0},  {0, 0, -1, 2, 1},  {0, 2, 0, 0, 0},   {2, 0, -1, 0, 1}, {-2, 2, 0, 2, 2},
    {0, 1, 0, 0, 1},   {-2, 0, 1, 0, 1},  {0, -1, 0, 0, 1},  {0, 0, 2, -2, 0}, {2, 0, -1, 2, 1},
    {2, 0, 1, 2, 2},   {0, 1, 0, 2, 2},   {-2, 1, 1, 0, 0},  {0, -1, 0, 2, 2}, {2, 0, 0, 2, 1},
    {2, 0, 1, 0, 0},   {-2, 0, 2, 2, 2},  {-2, 0, 1, 2, 1},  {2, 0, -2, 0, 1}, {2, 0, 0, 0, 1},
    {0, -1, 1, 0, 0},  {-2, -1, 0, 2, 1}, {-2, 0, 0, 0, 1},  {0, 0, 2, 2, 1},  {-2, 0, 2, 0, 1},
    {-2, 1, 0, 2, 1},  {0, 0, 1, -2, 0},  {-1, 0, 1, 0, 0},  {-2, 1, 0, 0, 0}, {1, 0, 0, 0, 0},
    {0, 0, 1, 2, 0},   {0, 0, -2, 2, 2},  {-1, -1, 1, 0, 0}, {0, 1, 1, 0, 0},  {0, -1, 1, 2, 2},
    {2, -1, -1, 2, 2}, {0, 0, 3, 2, 2},   {2, -1, 0, 2, 2}};
// Row i belongs to row i of kY. The assertion below compares only the number of rows, so a row
// moved in one table must be moved in the other as well. At T = 0 the first row gives a longitude
// term of -171996 x 0.0001 = -17.2 arcseconds.
const double kPE[][4] = {{-171996, -174.2, 92025, 8.9},
                         {-13187, -1.6, 5736, -3.1},
                         {-2274, -0.2, 977, -0.5},
                         {2062, 0.2, -895, 0.5},
                         {1426, -3.4, 54, -0.1},
                         {712, 0.1, -7, 0},
                         {-517, 1.2, 224, -0.6},
                         {-386, -0.4, 200, 0},
                         {-301, 0, 129, -0.1},
                         {217, -0.5, -95, 0.3},
                         {-158, 0, 0, 0},
                         {129, 0.1, -70, 0},
                         {123, 0, -53, 0},
                         {63, 0, 0, 0},
                         {63, 0.1, -33, 0},
                         {-59, 0, 26, 0},
                         {-58, -0.1, 32, 0},
                         {-51, 0, 27, 0},
                         {48, 0, 0, 0},
                         {46, 0, -24, 0},
                         {-38, 0, 16, 0},
                         {-31, 0, 13, 0},
                         {29, 0, 0, 0},
                         {29, 0, -12, 0},
                         {26, 0, 0, 0},
                         {-22, 0, 0, 0},
                         {21, 0, -10, 0},
                         {17, -0.1, 0, 0},
                         {16, 0, -8, 0},
                         {-16, 0.1, 7, 0},
                         {-15, 0, 9, 0},
                         {-13, 0, 7, 0},
                         {-12, 0, 6, 0},
                         {11, 0, 0, 0},
                         {-10, 0, 5, 0},
                         {-8, 0, 3, 0},
                         {7, 0, -3, 0},
                         {-7, 0, 0, 0},
                         {-7, 0, 3, 0},
                         {-7, 0, 3, 0},
                         {6, 0, 0, 0},
                         {6, 0, -3, 0},
                         {6, 0, -3, 0},
                         {-6, 0, 3, 0},
                         {-6, 0, 3, 0},
                         {5, 0, 0, 0},
                         {-5, 0, 3, 0},
                         {-5, 0, 3, 0},
                         {-5, 0, 3, 0},
                         {4, 0, 0, 0},
                         {4, 0, 0, 0},
                         {4, 0, 0, 0},
                         {-4, 0, 0, 0},
                         {-4, 0, 0, 0},
                         {-4, 0, 0, 0},
                         {3, 0, 0, 0},
                         {-3, 0, 0, 0},
                         {-3, 0, 0, 0},
                         {-3, 0, 0, 0},
                         {-3, 0, 0, 0},
                         {-3, 0, 0, 0},
                         {-3, 0, 0, 0},
                         {-3, 0, 0, 0}};
static_assert(sizeof(kY) / sizeof(kY[0]) == sizeof(kPE) / sizeof(kPE[0]),
              "one coefficient row per argument row");

// sum over the series of (sum a cos(b + c jme)) x jme^i, / 1e8.
double EarthValue(const Series* s, int n, double jme) {
  // The power starts at 1, so the first table counts in full. For the year 2020 jme is about 0.02:
  // the second table is scaled by 0.02 and the third by 0.0004. Longitude and latitude come back
  // in radians, the radius in astronomical units.
  double value = 0, power = 1;
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int k = 0; k < s[i].count; k++) {
      const Term& t = s[i].terms[k];
      sum += t.a * std::cos(t.b + t.c * jme);
    }
    value += sum * power;
    power *= jme;
  }
  return value / 1.0e8;
}

// Coefficients go from the constant term upwards, and nesting avoids computing powers: Poly3(1, 2,
// 3, 4, 2) is ((4 x 2 + 3) x 2 + 2) x 2 + 1 = 49.
double Poly3(double a, double b, double c, double d, double x) {
  return ((d * x + c) * x + b) * x + a;
}

// Returns the code of the first field that fails, in this order, or 0 when all pass.
// CalculateSolarPosition hands the code to its caller unchanged, so renumbering changes what
// callers see.
int Validate(const SolarPositionRecord& r) {
  if (r.year < -2000 || r.year > 6000) return 1;
  if (r.month < 1 || r.month > 12) return 2;
  // The day is not compared with the month's length: 30 February 2023 passes and works out as 2
  // March.
  if (r.day < 1 || r.day > 31) return 3;
  if (r.hour < 0 || r.hour > 24) return 4;
  if (r.minute < 0 || r.minute > 59) return 5;
  if (r.second < 0 || r.second > 59) return 6;
  // Hour 24 is accepted only as the exact end of the day, the same moment as 0:00 on the next;
  // anything later is reported against the minute or the second.
  if (r.hour == 24 && r.minute > 0) return 5;
  if (r.hour == 24 && r.second > 0) return 6;
  // Negated tests so that a NaN is refused with its field's code.
  if (!(std::fabs(r.deltaT) <= 8000)) return 7;
  if (!(std::fabs(r.timezone) <= 12)) return 8;
  if (!(std::fabs(r.longitude) <= 180)) return 9;
  if (!(std::fabs(r.latitude) <= 90)) return 10;
  if (!(r.elevation >= -6500000)) return 11;
  if (!(r.pressure >= 0 && r.pressure <= 5000)) return 12;
  // The lower bound is strict because the refraction formula divides by 273 + temperature.
  if (!(r.temperature > -273 && r.temperature <= 6000)) return 13;
  // Slope and rotation matter only for the incidence angle, so other functions may leave them at
  // any value.
  if (r.function == SolarPositionRecord::ZA_INC || r.function == SolarPositionRecord::ALL) {
    if (!(std::fabs(r.slope) <= 360)) return 14;
    if (!(std::fabs(r.azimuthRotation) <= 360)) return 15;
  }
  if (!(std::fabs(r.atmosRefract) <= 5)) return 16;
  return 0;
}

}  // namespace

int CalculateSolarPosition(SolarPositionRecord& r) {
  // Leaves before anything is written, so the outputs of a refused record are whatever they were
  // before.
  if (const int code = Validate(r)) return code;

  // Julian day (Gregorian from 1582-10-15 on) and its centuries and
  // millennia from J2000, in universal and in terrestrial time.
  double dayDecimal = r.day + (r.hour - r.timezone + (r.minute + r.second / 60.0) / 60.0) / 24.0;
  int y = r.year, m = r.month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year, where the month formula needs no special case for it.
  if (m < 3) {
    m += 12;
    y--;
  }
  // Once the time zone is taken off, the day may lie outside the month, and the sum takes it as it
  // is: 1 May at 1:00 in zone +2 gives day 0.958, which is late on 30 April in universal time.
  double jd = std::floor(365.25 * (y + 4716.0)) + std::floor(30.6001 * (m + 1)) + dayDecimal - 1524.5;
  // The test uses the value before the calendar shift. 15 October 1582 gives 2299170.5 and the
  // shift of -10 makes it 2299160.5, while 4 October gives 2299159.5 and stays Julian. For noon on
  // 1 January 2000 the sum is 2451558 and the shift 2 - 19 + 4 = -13, which gives 2451545.
  if (jd > 2299160.0) {
    const double a = std::trunc(y / 100.0);
    jd += 2 - a + std::trunc(a / 4);
  }
  const double jc = (jd - 2451545.0) / 36525.0;
  // The orbit and nutation run on jde, which is deltaT seconds ahead, but the earth's rotation
  // runs on jd and jc. They must not be mixed: with a deltaT of 69 seconds, sidereal time taken
  // from jde would be about 0.29 degrees too large.
  const double jde = jd + r.deltaT / 86400.0;
  const double jce = (jde - 2451545.0) / 36525.0;
  const double jme = jce / 10.0;

  // The earth seen from the sun, then the sun seen from the earth.
  const double l = Limit360(Deg(EarthValue(kL, 6, jme)));
  // Not wrapped to 0 to 360, since it stays close to zero and its sign is needed for beta.
  const double b = Deg(EarthValue(kB, 2, jme));
  const double radius = EarthValue(kR, 5, jme);  // AU
  // Seen from the other end of the line the direction is opposite: a longitude of 100.5 becomes
  // 280.5, and the latitude changes sign.
  const double theta = Limit360(l + 180.0);
  const double beta = -b;

  // Nutation.
  const double x[5] = {Poly3(297.85036, 445267.111480, -0.0019142, 1.0 / 189474.0, jce),
                       Poly3(357.52772, 35999.050340, -0.0001603, -1.0 / 300000.0, jce),
                       Poly3(134.96298, 477198.867398, 0.0086972, 1.0 / 56250.0, jce),
                       Poly3(93.27191, 483202.017538, -0.0036825, 1.0 / 327270.0, jce),
                       Poly3(125.04452, -1934.136261, 0.0020708, 1.0 / 450000.0, jce)};
  double sumPsi = 0, sumEps = 0;
  for (size_t i = 0; i < sizeof(kY) / sizeof(kY[0]); i++) {
    double arg = 0;
    // Each argument is a whole-number mix of the five angles; the second row, for example, gives
    // -2D + 2F + 2 Omega. The angles are in degrees, so the sum is converted only once,
    // afterwards.
    for (int j = 0; j < 5; j++) arg += x[j] * kY[i][j];
    arg = Rad(arg);
    // Longitude takes the sine and obliquity the cosine of the same argument. T in the
    // coefficients is in centuries, hence jce and not jme.
    sumPsi += (kPE[i][0] + jce * kPE[i][1]) * std::sin(arg);
    sumEps += (kPE[i][2] + jce * kPE[i][3]) * std::cos(arg);
  }
  // One degree is 3600 x 10000 = 36000000 units of 0.0001 arcseconds. The largest term, -171996,
  // becomes about -0.0048 degrees.
  const double deltaPsi = sumPsi / 36000000.0;
  const double deltaEps = sumEps / 36000000.0;

  // True obliquity of the ecliptic.
  const double u = jme / 10.0;
  const double eps0 =
      84381.448 +
      u * (-4680.93 +
           u * (-1.55 +
                u * (1999.25 +
                     u * (-51.38 +
                          u * (-249.67 + u * (-39.05 + u * (7.12 + u * (27.87 + u * (5.79 + u * 2.45)))))))));
  // eps0 is in arcseconds and deltaEps already in degrees, so only the first is divided. The
  // constant alone gives 84381.448 / 3600 = 23.439 degrees.
  const double epsilon = eps0 / 3600.0 + deltaEps;

  // Apparent longitude (aberration), sidereal time at Greenwich.
  const double lambda = theta + deltaPsi - 20.4898 / (3600.0 * radius);
  // The rate is more than 360 degrees a day because the earth also moves along its orbit and needs
  // slightly more than a turn relative to the stars to face the sun again.
  const double nu0 =
      Limit360(280.46061837 + 360.98564736629 * (jd - 2451545.0) + jc * jc * (0.000387933 - jc / 38710000.0));
  // Nutation shifts the longitude along the ecliptic; the cosine takes the part of it that lies
  // along the equator, where sidereal time is measured.
  const double nu = nu0 + deltaPsi * std::cos(Rad(epsilon));

  // Geocentric right ascension and declination.
  const double lr = Rad(lambda), er = Rad(epsilon), br = Rad(beta);
  // atan2 looks at the signs of both parts and so finds the right quadrant over the full circle,
  // which a plain arctangent of their quotient would lose.
  const double alpha =
      Limit360(Deg(std::atan2(std::sin(lr) * std::cos(er) - std::tan(br) * std::sin(er), std::cos(lr))));
  const double delta =
      Deg(std::asin(std::sin(br) * std::cos(er) + std::cos(br) * std::sin(er) * std::sin(lr)));

  // Local hour angle; parallax towards the observer.
  const double h = Limit360(nu + r.longitude - alpha);
  // The angle that the earth's radius spans as seen from the sun: 8.794 arcseconds at 1 AU, about
  // 0.0024 degrees.
  const double xi = 8.794 / (3600.0 * radius);
  const double latRad = Rad(r.latitude);
  // Allows for the flattened earth. px and py are the observer's distances from the axis and from
  // the plane of the equator in equatorial radii, with the elevation in metres. At a pole the
  // tangent is huge but finite, so uu still comes out near 90 degrees and px near 0.
  const double uu = std::atan(0.99664719 * std::tan(latRad));
  const double px = std::cos(uu) + r.elevation * std::cos(latRad) / 6378140.0;
  const double py = 0.99664719 * std::sin(uu) + r.elevation * std::sin(latRad) / 6378140.0;
  const double xiRad = Rad(xi), hRad = Rad(h), deltaRad = Rad(delta);
  const double deltaAlphaRad = std::atan2(-px * std::sin(xiRad) * std::sin(hRad),
                                          std::cos(deltaRad) - px * std::sin(xiRad) * std::cos(hRad));
  const double deltaPrime =
      Deg(std::atan2((std::sin(deltaRad) - py * std::sin(xiRad)) * std::cos(deltaAlphaRad),
                     std::cos(deltaRad) - px * std::sin(xiRad) * std::cos(hRad)));
  // Parallax adds its shift to the right ascension, and the hour angle contains that with a minus
  // sign, so the shift is subtracted here.
  const double hPrime = h - Deg(deltaAlphaRad);

  // Topocentric elevation with refraction, zenith and azimuth.
  const double dpRad = Rad(deltaPrime), hpRad = Rad(hPrime);
  const double e0 = Deg(
      std::asin(std::sin(latRad) * std::sin(dpRad) + std::cos(latRad) * std::cos(dpRad) * std::cos(hpRad)));
  double deltaE = 0;
  // Refraction is added only while some of the sun's disc can show above the horizon. With an
  // atmosRefract of 0.5667 the limit is -0.8334 degrees, and below it the elevation stays
  // unrefracted. At e0 = 0, pressure 1010 and temperature 10 the formula lifts the sun by about
  // 0.48 degrees.
  if (e0 >= -1.0 * (kSunRadius + r.atmosRefract))
    deltaE = (r.pressure / 1010.0) * (283.0 / (273.0 + r.temperature)) * 1.02 /
             (60.0 * std::tan(Rad(e0 + 10.3 / (e0 + 5.11))));
  const double e = e0 + deltaE;
  const double zenith = 90.0 - e;
  const double gammaAstro = Limit360(Deg(
      std::atan2(std::sin(hpRad), std::cos(hpRad) * std::sin(latRad) - std::tan(dpRad) * std::cos(latRad))));

  r.julianDay = jd;
  // The zenith angle already includes refraction, so it is the angle at which the sun is seen.
  r.zenith = zenith;
  r.azimuthAstro = gammaAstro;
  // gammaAstro counts from south towards west, and half a turn more makes it count from north
  // towards east: a sun due south has 0 there and 180 here.
  r.azimuth = Limit360(gammaAstro + 180.0);
  // For the other functions the incidence is not touched and keeps its former value.
  if (r.function == SolarPositionRecord::ZA_INC || r.function == SolarPositionRecord::ALL) {
    const double zr = Rad(zenith), sr = Rad(r.slope);
    // Angle between the sun and the normal of the tilted surface. A slope of 0 gives the zenith
    // angle itself; a slope of 30 turned towards a sun at zenith angle 50 gives 20. The rotation
    // is subtracted from gammaAstro and so must count from south as well.
    r.incidence = Deg(std::acos(std::cos(zr) * std::cos(sr) +
                                std::sin(sr) * std::sin(zr) * std::cos(Rad(gammaAstro - r.azimuthRotation))));
  }
  return 0;
}
