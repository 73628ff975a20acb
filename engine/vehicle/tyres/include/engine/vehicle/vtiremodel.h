// One wheel's tyre force model: the coefficient set of one of four Magic
// Formula variants, the four inputs of an evaluation and its outputs.
//
// Units at this interface are the classic tyre units, whatever the variant:
//   camber, slipAngle   degrees
//   slipRatio           percent (100 = slip ratio 1)
//   load                kN
//   fx, fy              N
//   mz                  N*m
// The Pacejka 89/96 coefficients are in those classic units; the Magic Formula
// coefficients are in SI units (radians, slip ratio as a fraction, N), and the
// Magic Formula evaluations convert the inputs themselves.
//
// Every quantity is a 32-bit float; sine, cosine, arc tangent, exponential and
// square root are evaluated in double and rounded back to float, so that the
// car and the tyre viewer get bit-identical curves (the library builds with
// -ffp-contract=off for the same reason).
//
// The object owns nothing and allocates nothing; a wheel holds it by value and
// evaluates it every 1 ms step.
#pragma once

#include <cmath>

#include <engine/vehicle/vtiremath.h>

class QInfo;
class PTirFile;

class VTireModel {
 public:
  // Values of `model`.
  enum {
    MODEL_PACEJKA89 = 0,  // Pacejka 89/96, coefficient sets a, b, c
    MODEL_MF52 = 1,       // Magic Formula 5.2 with combined slip
    MODEL_PACEJKA2006 = 2,
    MODEL_MF61 = 3,  // Magic Formula 6.1, evaluated by the 5.2 formulas
  };
  // Coefficient slots of GetCoefficient/SetCoefficient: a0..a13 (15), b0..b12
  // (13), c0..c17 (18), then the scaling factors lfz0 .. lmy (28).
  static constexpr int COEFFICIENT_SLOTS = 74;

  VTireModel();
  ~VTireModel() = default;

  // Model 0, every a/b/c coefficient 0, the Magic Formula scaling factors 1,
  // every other Magic Formula coefficient 0. r0, fz0, longv, mbelt, the inputs
  // and the outputs are left alone.
  void Reset();

  // Loads the tyre from the subtree at `prefix` ("wheel0.pacejka") of the car
  // tree: imports the tyre property file named by "<prefix>.import_file" (a
  // path relative to the car tree's folder; a name that leaves the folder
  // holding the car folders is refused with a warning and counts as a file
  // that cannot be read), then reads the coefficient keys, which override the
  // file key by key, then runs the sign check (warnings only). Never fails;
  // returns true.
  bool Load(QInfo* info, const char* prefix);
  // The coefficient keys alone (step of Load).
  void LoadCoefficients(QInfo* info, const char* prefix);
  // Fills model (1 or 3), r0, fz0, longv, mbelt and the Magic Formula values
  // from a tyre property file. A file that cannot be read counts as a file
  // without properties (its defaults are taken).
  void ImportTir(const char* fileName);

  // Evaluates with the current inputs and writes the outputs.
  void Calculate();

  // Pacejka 89/96 pieces of Calculate: independent pure-slip evaluations,
  // bit for bit what Calculate gives. The lateral one is inline (always: the
  // compiler finds it too long to inline by itself): the lateral force alone
  // costs no call.
  float CalcFxPacejka89();
  float CalcFyPacejka89();
  float CalcMzPacejka89();
  // Magic Formula 5.2 (and 6.1) and Pacejka 2006, combined slip; write the
  // outputs themselves.
  void CalcMF52();
  void CalcMF61();
  void CalcPacejka2006();

  const char* GetModelName() const;
  int GetModel() const { return model; }
  // Peak friction coefficients, averaged by the car for its grip estimates.
  float GetPeakFrictionX() const;
  float GetPeakFrictionY() const;

  // Setters in the units of the car and the viewer; they store classic units.
  void SetCamberRad(float rad);
  void SetSlipAngleRad(float rad);
  void SetSlipRatioFraction(float ratio);
  void SetLoadN(float newtons);

  // Coefficient slots for editors (see COEFFICIENT_SLOTS); out of range reads 0
  // and writes nothing.
  float GetCoefficient(int slot) const;
  void SetCoefficient(int slot, float value);
  static const char* GetCoefficientName(int slot);

  // --- data (plain members, read and written directly by the callers) ---

  int model;

  // Pacejka 89/96, classic units.
  float a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a111, a112, a12, a13;
  float b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12;
  float c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17;

  // Magic Formula scaling factors (1 = unscaled).
  float lfz0, lcx, lmux, lex, lkx, lhx, lvx, lgax, lcy, lmuy, ley, lky, lhy, lvy, lgay, ltr, lres, lgaz, lxal,
      lyka, lvyka, ls, lsgkp, lsgal, lgyr, lmx, lvmx, lmy, lmr, lt;
  // Magic Formula longitudinal coefficients.
  float pcx1, pdx1, pdx2, pdx3, pex1, pex2, pex3, pex4, pkx1, pkx2, pkx3, phx1, phx2, pvx1, pvx2, rbx1, rbx2,
      rbx3, rcx1, rex1, rex2, rhx1, ptx1, ptx2, ptx3;
  // Magic Formula lateral coefficients.
  float pcy1, pdy1, pdy2, pdy3, pey1, pey2, pey3, pey4, pky1, pky2, pky3, phy1, phy2, phy3, pvy1, pvy2, pvy3,
      pvy4, rby1, rby2, rby3, rby4, rcy1, rey1, rey2, rhy1, rhy2, rvy1, rvy2, rvy3, rvy4, rvy5, rvy6, pty1,
      pty2;
  // Magic Formula aligning-moment coefficients.
  float qbz1, qbz2, qbz3, qbz4, qbz5, qbz6, qbz9, qbz10, qcz1, qdz1, qdz2, qdz3, qdz4, qdz6, qdz7, qdz8, qdz9,
      qez1, qez2, qez3, qez4, qez5, qhz1, qhz2, qhz3, qhz4, ssz1, ssz2, ssz3, ssz4;
  // Dimensions: unloaded radius (m), nominal load (N), reference speed (m/s),
  // belt mass (kg). longv and mbelt are stored only.
  float r0, fz0, longv, mbelt;
  // Further scaling factors, stored only.
  float lmp, lkyc, lkzc;

  // Inputs (classic units, see the top of this file).
  float camber, slipAngle, slipRatio, load;

  // Outputs.
  float fx, fy, mz;
  // Slip stiffness B*C*D of the last evaluation: per percent / per degree for
  // Pacejka 89/96, per unit slip / per radian for the Magic Formula variants
  // (latStiffness negated there, like fy).
  float longStiffness, latStiffness;
  // Peak values D + Sv (Pacejka 89/96 and Magic Formula 5.2/6.1 only; Pacejka
  // 2006 leaves them as they were).
  float peakFx, peakFy;

 private:
  void ImportFrom(const PTirFile* tir);
  void SignCheck();
};

[[gnu::always_inline]] inline float VTireModel::CalcFyPacejka89() {
  // Calculate's lateral curve, its steps in the same order (see the top of
  // this file for the rounding).
  auto sin = [](float v) { return static_cast<float>(VTireMath::Sin(static_cast<double>(v))); };
  auto atan = [](float v) { return static_cast<float>(VTireMath::Atan(static_cast<double>(v))); };
  auto nearZero = [](float v) { return v > -0.00001f && v < 0.00001f; };
  const float Fz = load, gamma = camber;
  // The load term first: its chain (an arc tangent, then a sine) is the
  // longest, and the curve's other values are worked out meanwhile. Taken
  // anew on every call, as a wheel's load changes from one step to the next.
  const float loadSine = sin(2.0f * atan(Fz / a4));
  const float C = a0, D = (a1 * Fz + a2) * Fz, E = a6 * Fz + a7;
  const float x = slipAngle + (a8 * gamma + a9 * Fz + a10);
  const float Sv = (a111 * Fz + a112) * gamma * Fz + a12 * Fz + a13;
  float B = 99999.0f;
  if (!(nearZero(C) || nearZero(D) || nearZero(a4))) {
    const float BCD = a3 * loadSine * (1.0f - a5 * std::fabs(gamma));
    latStiffness = BCD;
    B = BCD / (C * D);
  }
  peakFy = D + Sv;
  return D * sin(C * atan(E * atan(B * x) + B * (1.0f - E) * x)) + Sv;
}
