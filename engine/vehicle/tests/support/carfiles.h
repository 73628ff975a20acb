// Car files for the driveline tests, the fuzz target and the benchmark: a
// sample car tree for the stand-in car and curve files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace standin {

// A rear-driven four-wheel car: an engine with the torque curve
// "torque.crv" (SampleTorqueCurve), six gears (reverse and five), a free
// differential (final drive 3.9, outputs 2 and 3), a clutch of 500 N·m and
// four suspensions with linear springs and dampers. extra is appended:
// blocks of their own (a key of a block the car has already is not found
// there; put such keys in an overlay tree).
std::string SampleCarIni(const std::string& extra = "");
// (rpm, torque) points peaking at 300 N·m at 4000 rpm and ending at 0.
std::vector<std::pair<float, float>> SampleTorqueCurve();
// A curve file ("curve" node) through the points; the declared x range is
// that of the points.
std::string CurveText(const std::vector<std::pair<float, float>>& points);

}  // namespace standin
