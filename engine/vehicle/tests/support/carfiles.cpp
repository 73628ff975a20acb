/*
 * Builds the text of a car tree and of curve files in memory; nothing here touches the disk.
 * SampleCarIni joins a fixed part for the shared blocks with four generated pairs of suspension
 * and wheel blocks. CurveText turns a list of points, such as the one from SampleTorqueCurve, into
 * the kind of file the engine block names as torque.crv, which the caller has to put in the car's
 * folder.
 */
#include "carfiles.h"

#include <cstdio>

namespace standin {

std::string SampleCarIni(const std::string& extra) {
  std::string s =
      "car\n{\n  name=Sample\n  wheels=4\n}\n"
      "engine\n{\n  mass=150\n  max_rpm=7000\n  idle_rpm=900\n  stall_rpm=500\n  start_rpm=700\n"
      "  max_torque=1\n  curve_torque=torque.crv\n  braking_coeff=0.5\n  braking_offset=10\n"
      "  start_stalled=0\n  starter_torque=120\n  inertia\n  {\n    engine=0.15\n  }\n"
      "  shifting\n  {\n    shift_up_rpm=6000\n    shift_down_rpm=3000\n    time_to_declutch=100\n"
      "    time_in_neutral=50\n    time_to_clutch=100\n  }\n}\n"
      "gearbox\n{\n  gears=6\n"
      "  gear0\n  {\n    ratio=-3.5\n    inertia=0.02\n  }\n"
      "  gear1\n  {\n    ratio=3.5\n    inertia=0.02\n  }\n"
      "  gear2\n  {\n    ratio=2.2\n    inertia=0.02\n  }\n"
      "  gear3\n  {\n    ratio=1.5\n    inertia=0.02\n  }\n"
      "  gear4\n  {\n    ratio=1.1\n    inertia=0.02\n  }\n"
      "  gear5\n  {\n    ratio=0.9\n    inertia=0.02\n  }\n}\n"
      "differential\n{\n  type=0\n  ratio=3.9\n  inertia=0.05\n  output0=2\n  output1=3\n}\n"
      "clutch\n{\n  max_torque=500\n}\n";
  // x and z of suspensions 0 to 3. The first two stand at z=1.3 and the last two at z=-1.2, so
  // output0=2 and output1=3 of the differential above drive the pair at negative z.
  static const float kPos[4][2] = {{0.75f, 1.3f}, {-0.75f, 1.3f}, {0.75f, -1.2f}, {-0.75f, -1.2f}};
  char buf[512];
  for (int i = 0; i < 4; i++) {
    std::snprintf(
        buf, sizeof(buf),
        "susp%d\n{\n  x=%g\n  y=0.3\n  z=%g\n  restlen=0.35\n  minlen=0.2\n  maxlen=0.45\n"
        "  k=40000\n  bump_rate=3000\n  rebound_rate=4000\n  bumpstop_len=0.03\n  bumpstop_k=200000\n"
        "  reboundstop_len=0.02\n  reboundstop_k=100000\n}\n"
        "wheel%d\n{\n  radius=0.3\n  inertia=1.2\n}\n",
        i, double(kPos[i][0]), double(kPos[i][1]), i);
    s += buf;
  }
  return s + extra;
}

std::vector<std::pair<float, float>> SampleTorqueCurve() {
  return {{0, 150}, {1000, 200}, {4000, 300}, {6000, 280}, {7500, 0}};
}

std::string CurveText(const std::vector<std::pair<float, float>>& points) {
  char buf[128];
  // The range comes from the first and last point without a search, so the points must be sorted
  // by rising x. The sample curve gives xmin=0, xmax=7500 and points=5; an empty list gives 0 for
  // all three.
  float xmin = points.empty() ? 0 : points.front().first, xmax = points.empty() ? 0 : points.back().first;
  std::snprintf(buf, sizeof(buf), "curve\n{\n  xmin=%g\n  xmax=%g\n  points=%d\n", double(xmin), double(xmax),
                int(points.size()));
  std::string s = buf;
  for (size_t i = 0; i < points.size(); i++) {
    std::snprintf(buf, sizeof(buf), "  point%d\n  {\n    x=%g\n    y=%g\n  }\n", int(i),
                  double(points[i].first), double(points[i].second));
    s += buf;
  }
  return s + "}\n";
}

}  // namespace standin
