/*
 * Builds the export texts wholly in memory, so the caller decides where the bytes go. AsciiTable
 * drives the caller's tyre models: it overwrites their slip, runs Calculate for each step,
 * collects the forces and hands them to AppendNormalised. CarIniBlock only reads its tyre and
 * prints coefficient slots through Line and FormatValue. No state is kept between calls.
 */
#include "tyreexport.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <engine/vehicle/vtiremodel.h>

#include "coefficienttable.h"
#include "tyreinputs.h"

namespace {

// Degrees per radian, as the viewer has always converted.
constexpr float kDegPerRad = 57.29578f;

void Append(std::string* out, const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  *out += buf;
}

// Writes the values normalised by their largest (1 when none is above 0),
// seven to a line.
void AppendNormalised(std::string* out, const std::vector<float>& v) {
  // Starting from 0 leaves a curve without positive values divided by 1, so it prints unscaled.
  // For -2, 1 and 4 the divisor is 4, giving -0.50000, 0.25000 and 1.00000.
  float n = 0.0f;
  for (float f : v)
    if (f > n) n = f;
  if (!(n > 0.0f)) n = 1.0f;
  for (size_t i = 0; i < v.size(); i++) {
    // Indices 6, 13 and so on end a line. Ten values leave a second line of three that ends in a
    // space; the newlines AsciiTable adds finish it.
    Append(out, "%5.5f", double(v[i] / n));
    *out += (i % 7 == 6) ? "\n" : " ";
  }
}

void Line(std::string* out, const char* key, float value) {
  *out += "  ";
  *out += key;
  *out += "=";
  *out += TyreExport::FormatValue(value);
  *out += "\n";
}

}  // namespace

std::string TyreExport::Report() {
  return "Pacejka analysis\n\nNo analysis done yet.\n";
}

std::string TyreExport::AsciiTable(VTireModel* lon, VTireModel* lat, float s, float m, int n) {
  // With n at 0 the loops do not run, so the divisions by n never happen and both tables are
  // empty.
  if (n < 0) n = 0;
  if (n > MAX_STEPS) n = MAX_STEPS;
  std::string out;
  char head[160];
  out += "// ASCII export of Vorta's Gripscope\n";
  std::snprintf(head, sizeof head, "// Values from SR=%.2f to %.2f, %d steps, Fx normalized\n", double(s),
                double(m), n);
  out += head;
  out += "\n";
  std::vector<float> v(size_t(n), 0.0f);
  {
    const TyreInputs keep(*lon);
    for (int i = 0; i < n; i++) {
      // Dividing by n rather than n - 1 leaves m out: s = 0, m = 2 and n = 4 give 0, 0.5, 1 and
      // 1.5.
      lon->SetSlipRatioFraction(s + (m - s) * float(i) / float(n));
      lon->Calculate();
      v[size_t(i)] = lon->fx;
    }
    keep.Restore(lon);
  }
  AppendNormalised(&out, v);
  out += "\n\n";
  std::snprintf(head, sizeof head, "// Values from SA=%.2f to %.2f radians, %d steps, Fy normalized\n",
                double(s), double(m), n);
  out += head;
  out += "\n";
  {
    // Pure lateral slip; the tyre gets the slider's slip ratio back after.
    const TyreInputs keep(*lat);
    lat->SetSlipRatioFraction(0.0f);
    for (int i = 0; i < n; i++) {
      // The tyre takes degrees while s and m are radians here: 0.5 becomes about 28.65.
      lat->slipAngle = (s + (m - s) * float(i) / float(n)) * kDegPerRad;
      lat->Calculate();
      v[size_t(i)] = lat->fy;
    }
    keep.Restore(lat);
  }
  AppendNormalised(&out, v);
  return out;
}

bool TyreExport::HasCarIniBlock(int model) {
  return model == VTireModel::MODEL_PACEJKA89 || model == VTireModel::MODEL_MF52;
}

std::string TyreExport::FormatValue(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", double(v));
  // 0.000003 prints as 0.00000, which has no digit from 1 to 9, so it is printed again as 3e-06.
  // 0.00002 keeps its 2 and stays. Infinities and NaN have no such digit either, hence the
  // isfinite test.
  bool zero = true;
  for (const char* p = buf; *p; p++)
    if (*p >= '1' && *p <= '9') zero = false;
  if (zero && v != 0.0f && std::isfinite(v)) std::snprintf(buf, sizeof buf, "%.5g", double(v));
  return buf;
}

bool TyreExport::CarIniBlock(const VTireModel& t, float optimalSlipRatio, float optimalSlipAngle,
                             std::string* out) {
  if (!HasCarIniBlock(t.model)) return false;
  // The text is gathered in s and assigned only at the end, so *out never holds half a block.
  std::string s = "pacejka\n{\n";
  if (t.model == VTireModel::MODEL_PACEJKA89) {
    s += "  ; Pacejka constants (Pacejka96 model)\n";
    s += "  model=0\n";
    s += "  ; Lateral coefficients\n";
    for (int slot = 0; slot <= 14; slot++)
      Line(&s, VTireModel::GetCoefficientName(slot), t.GetCoefficient(slot));
    s += "  ; Longitudinal coefficients\n";
    // b11 and b12 too: the viewer edits them and a reload must not lose them.
    for (int slot = 15; slot <= 27; slot++)
      Line(&s, VTireModel::GetCoefficientName(slot), t.GetCoefficient(slot));
    s += "  ; Aligning moment coefficients\n";
    for (int slot = 28; slot <= 45; slot++)
      Line(&s, VTireModel::GetCoefficientName(slot), t.GetCoefficient(slot));
    s += "  ; Statistical data (SR, SA in radians)\n";
    Append(&s, "  optimal_slipratio=%.5f\n", double(optimalSlipRatio));
    Append(&s, "  optimal_slipangle=%.5f\n", double(optimalSlipAngle / kDegPerRad));
  } else {
    s += "  ; Tire scaling factors for Magic Formula 5.2 tire model\n";
    s += "  model=1\n";
    s += "  ; Statistical data (SR, SA in radians)\n";
    // The choices' order, under the tyre's own (lower-case) key names.
    for (int row = 0; row < CoefficientTable::CHOICES; row++) {
      const Coefficient& c = CoefficientTable::Select(VTireModel::MODEL_MF52, 0, &row);
      Line(&s, VTireModel::GetCoefficientName(c.slot), t.GetCoefficient(c.slot));
    }
  }
  s += "}\n";
  *out = s;
  return true;
}
