// The car's part of the analysis report: its dampers and its wheels.
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Declared apart from its body because GCC-style compilers take the format attribute on a
// declaration; they then check the arguments from the third on against the format in the second.
void Append(std::string* out, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// One call adds at most 255 characters, since vsnprintf cuts longer text to fit buf with its
// terminator. Text already in out is kept.
void Append(std::string* out, const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  *out += buf;
}

// The damper force at five piston velocities; the suspension keeps the
// last one until its next step.
void DamperReport(std::string* out, int i, VSuspension* s) {
  Append(out, "Damper %d, bumprate %.2f (%s), reboundrate %.2f (%s)\n", i, s->GetBumpRate(),
         VSuspension::DamperFunctionName(s->GetBumpFunction()), s->GetReboundRate(),
         VSuspension::DamperFunctionName(s->GetReboundFunction()));
  static const char* const kNotes[5] = {" (soft rolling body)", " (fast bumps)", "", "", " (hard bumps)"};
  for (int k = 0; k < 5; k++) {
    // k from 0 to 4 gives 0.1 to 0.5 m/s, so the first note goes with 0.1 m/s and "hard bumps"
    // with 0.5 m/s.
    const float v = 0.1f * float(k + 1);
    // The motion has to be set before CalcForces, or the force read below would belong to the
    // previous velocity.
    s->ApplyWheelMotion(DVector3(0, 0, 0), DVector3(0, v, 0));
    s->CalcForces();
    Append(out, "Force @ %.1fm/s: %.2fN%s\n", v, s->GetDamperForce(), kNotes[k]);
  }
  *out += "\n";
}

void WheelReport(std::string* out, int i, const VWheel* w) {
  const double m = w->mass, k = w->tireRate, c = w->tireDamping;
  // A mass of zero or less gives 0, which makes cc and z 0 as well, so nothing divides by zero.
  // With m = 20, k = 180000 and c = 500, omega is about 94.87, cc about 3794.7 and z about 0.132.
  const double omega = m > 0 ? std::sqrt(k / m) : 0;
  const double cc = 2 * m * omega;
  const double z = cc > 0 ? c / cc : 0;
  Append(out, "Wheel %d: mass %.2f kg, tirerate %.1f\n", i, m, k);
  Append(out, "  - undamped angular frequency (sqrt(k/m)) = %.4f Hz\n", omega);
  // Above z = 1 the root's argument would be negative; the clamp prints 0 instead of NaN.
  Append(out, "  - damped angular frequency = %.4f Hz\n", omega * std::sqrt(std::max(0.0, 1 - z * z)));
  // This term reaches zero earlier, at z of about 0.707, and from there on the line shows 0.
  Append(out, "  - resonant frequency = %.4f Hz (if underdamped, damping ratio must be <0.7)\n",
         omega * std::sqrt(std::max(0.0, 1 - 2 * z * z)));
  Append(out, "  - damping (%.2f) gives damping ratio of %.3f\n", c, z);
  Append(out, "  - critical damping of 1.0 would mean tire_damping=%.3f\n", cc);
  Append(out, "  - tire is thus currently %s\n",
         z > 0.99   ? "overdamped"
         : z < 0.99 ? "underdamped"
                    : "~critically damped");
  *out += "\n";
}

}  // namespace

// A section other than these two gives an empty string, and a missing suspension or wheel is
// skipped without a line.
std::string VCar::GetAnalysisText(int section) const {
  std::string out;
  if (section == ANALYSE_DAMPERS) {
    for (int i : {0, 2})
      if (VSuspension* s = GetSuspension(i)) DamperReport(&out, i, s);
  } else if (section == ANALYSE_WHEELS) {
    for (int i = 0; i < wheelCount; i++)
      if (const VWheel* w = GetWheelPart(i)) WheelReport(&out, i, w);
  }
  return out;
}
