// Coefficient sets for the tyre model tests, set straight into the members
// (the loading tests go through car files instead). The values are those of
// tests/data/golden_tyres.ini.
#pragma once

#include <engine/vehicle/vtiremodel.h>

// Resets the model first, then picks the formula and pushes three arrays through one running slot
// number, so nothing from an earlier set survives in a reused model. Call it before
// ClearClassicShifts, because it writes the shift terms again.
inline void SetClassicSet(VTireModel& t) {
  t.Reset();
  t.model = VTireModel::MODEL_PACEJKA89;
  const float a[] = {1.65f,     -34.0f,    1250.0f,   3036.0f,  12.8f,    0.00501f, -0.02103f, 0.77394f,
                     0.002289f, 0.013442f, 0.003709f, 19.1656f, 1.21356f, 6.26206f, -4.52f};
  const float b[] = {1.55f,  -20.0f, 1130.0f, 1.2f,  229.0f, 0.02f, 0.0f,
                     -0.01f, -0.6f,  0.005f,  0.08f, 1.5f,   -3.0f};
  const float c[] = {2.34f,      1.495f,      6.416654f,  -3.57403f, -0.087737f, 0.09841f,
                     0.0027699f, -0.0001151f, 0.1f,       -1.33329f, 0.025501f,  -0.02357f,
                     0.03027f,   -0.0647f,    0.0211329f, 0.89469f,  -0.099443f, -3.336941f};
  // The slot runs on across the arrays: 15 values of a take slots 0 to 14, 13 of b take 15 to 27,
  // and 18 of c take 28 to 45. Adding or dropping a value moves every later one to a different
  // coefficient.
  int slot = 0;
  for (float v : a) t.SetCoefficient(slot++, v);
  for (float v : b) t.SetCoefficient(slot++, v);
  for (float v : c) t.SetCoefficient(slot++, v);
}

// Removes every shift of the classic set, so that the curves are odd.
inline void ClearClassicShifts(VTireModel& t) {
  // Both the load-dependent and the constant shift terms go, so that zero slip gives zero force at
  // any load, not just at one.
  t.b9 = t.b10 = t.b11 = t.b12 = 0.0f;
  t.a8 = t.a9 = t.a10 = t.a111 = t.a112 = t.a12 = t.a13 = 0.0f;
  t.c11 = t.c12 = t.c13 = t.c14 = t.c15 = t.c16 = t.c17 = 0.0f;
}

// The caller chooses the model, and the number is stored unchecked. It is set after Reset, as are
// the coefficients, so that the reset cannot undo them.
inline void SetMagicFormulaSet(VTireModel& t, int model) {
  t.Reset();
  t.model = model;
  t.r0 = 0.3135f;
  // The nominal load: the formula scales by (load - fz0) / fz0. At 6000 N that is 0.5, so the
  // longitudinal peak friction is 1.1739 - 0.16395 * 0.5, about 1.092.
  t.fz0 = 4000.0f;
  t.pcx1 = 1.6411f;
  t.pdx1 = 1.1739f;
  t.pdx2 = -0.16395f;
  t.pdx3 = 5.0f;
  t.pex1 = 0.46403f;
  t.pex2 = 0.25022f;
  t.pex3 = 0.067842f;
  t.pex4 = -3.7604e-5f;
  t.pkx1 = 22.303f;
  t.pkx2 = 0.48896f;
  t.pkx3 = 0.21253f;
  t.phx1 = 2.1214e-4f;
  t.phx2 = 0.0011598f;
  t.pvx1 = 1.1983e-5f;
  t.pvx2 = 1.8919e-5f;
  t.rbx1 = 13.276f;
  t.rbx2 = -13.778f;
  t.rbx3 = 0.5f;
  t.rcx1 = 1.2568f;
  t.rex1 = 0.65225f;
  t.rex2 = -0.24948f;
  t.rhx1 = 0.0050722f;
  t.pcy1 = 1.3507f;
  t.pdy1 = 1.0489f;
  t.pdy2 = -0.18033f;
  t.pdy3 = -2.8821f;
  t.pey1 = -0.0074722f;
  t.pey2 = -0.0063208f;
  t.pey3 = -0.9935f;
  t.pey4 = -7.6014f;
  t.pky1 = -21.92f;
  t.pky2 = 2.0012f;
  t.pky3 = -0.024778f;
  t.phy1 = 0.0026747f;
  t.phy2 = 8.9094e-5f;
  t.phy3 = 0.031415f;
  t.pvy1 = 0.037318f;
  t.pvy2 = -0.010049f;
  t.pvy3 = -0.32931f;
  t.pvy4 = -0.69553f;
  t.rby1 = 7.1433f;
  t.rby2 = 9.1916f;
  t.rby3 = -0.027856f;
  t.rby4 = 0.3f;
  t.rcy1 = 1.0719f;
  t.rey1 = -0.27572f;
  t.rey2 = 0.32802f;
  t.rhy1 = 5.7448e-6f;
  t.rhy2 = -3.1368e-5f;
  t.rvy1 = -0.027825f;
  t.rvy2 = 0.053604f;
  t.rvy3 = -0.27568f;
  t.rvy4 = 12.12f;
  t.rvy5 = 1.9f;
  t.rvy6 = -10.704f;
  t.qbz1 = 10.904f;
  t.qbz2 = -1.8412f;
  t.qbz3 = -0.52041f;
  t.qbz4 = 0.039211f;
  t.qbz5 = 0.41511f;
  t.qbz6 = 0.2f;
  t.qbz9 = 8.9846f;
  t.qbz10 = 0.1f;
  t.qcz1 = 1.2136f;
  t.qdz1 = 0.093509f;
  t.qdz2 = -0.0092183f;
  t.qdz3 = -0.057061f;
  t.qdz4 = 0.73954f;
  t.qdz6 = -0.0067783f;
  t.qdz7 = 0.0052254f;
  t.qdz8 = -0.18175f;
  t.qdz9 = 0.029952f;
  t.qez1 = -1.5697f;
  t.qez2 = 0.33394f;
  t.qez3 = 0.0f;
  t.qez4 = 0.26711f;
  t.qez5 = -3.594f;
  t.qhz1 = 0.0047326f;
  t.qhz2 = 0.0026687f;
  t.qhz3 = 0.11998f;
  t.qhz4 = 0.059083f;
  t.ssz1 = 0.033372f;
  t.ssz2 = 0.0043624f;
  t.ssz3 = 0.56742f;
  t.ssz4 = -0.24116f;
}

// Removes the shifts and the asymmetric terms of the Magic Formula set, so
// that pure-slip curves are odd at zero camber.
inline void ClearMagicFormulaShifts(VTireModel& t) {
  // pex4 is no shift, but it bends the curve differently for driving and braking, which alone
  // would spoil the symmetry.
  t.phx1 = t.phx2 = t.pvx1 = t.pvx2 = t.pex4 = 0.0f;
  t.phy1 = t.phy2 = t.phy3 = t.pvy1 = t.pvy2 = t.pvy3 = t.pvy4 = t.pey3 = t.pey4 = 0.0f;
  t.rhx1 = t.rhy1 = t.rhy2 = t.rby3 = 0.0f;
  // These three make up the amplitude of the side force induced by longitudinal slip; with them at
  // zero, rvy4 to rvy6 can keep their values without effect.
  t.rvy1 = t.rvy2 = t.rvy3 = 0.0f;
  t.qhz1 = t.qhz2 = t.qhz3 = t.qhz4 = 0.0f;
  t.ssz1 = t.ssz2 = t.ssz3 = t.ssz4 = 0.0f;
  t.qdz6 = t.qdz7 = t.qdz8 = t.qdz9 = 0.0f;
}
