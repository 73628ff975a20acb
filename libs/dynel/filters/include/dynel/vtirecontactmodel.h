// The tyre contact model a wheel uses in place of its tyre model's forces
// when its ini tree has a "valdrin" subtree: a normal spring on the surface
// distance and a longitudinal bristle (deflection state) with relaxation.
//
// Inputs, per step (SetInputs), as the wheel hands them in:
//   in0  surface distance, m (the wheel limits it to at most 0; above 0 means
//        no contact)
//   in1  longitudinal contact velocity, m/s (minus the z component of the
//        wheel's contact velocity)
//   in2  lateral contact velocity, m/s (its x component)
//   in3  wheel rotation speed, rad/s
//   in4  wheel radius, m
// Step(dt) in contact: normal force = kn in0 (N, negative: the wheel's load is
// its negation); slip speed s = in3 in4 - in1 - |in3| relaxation_t state;
// state += s dt; longitudinal force = kt state + ct s; the lateral velocity
// is integrated (GetIntegral). Out of contact every force and state is 0.
//
// The debug line "Dt %f\n" with the state, once per step in contact, is
// printed only while SetDebug(true): off, a step formats and prints nothing.
//
// Allocates nothing per step. Not thread safe: the simulation thread steps it.
#pragma once

class QInfo;

class VTireContactModel {
 public:
  // Normal, longitudinal and lateral stiffness (kn N/m, kt N/m of
  // deflection, ks), their damping (cn, ct N*s/m, cs), and the relaxation
  // factors (1/m: the wheel's radius over its relaxation length).
  struct Params {
    float kn, kt, ks, cn, ct, cs, relaxationT, relaxationS;
  };

  // Everything 0.
  VTireContactModel() = default;

  // The wheel's reset: state and integral 0.
  void Clear();
  // Reads "<path>.kn", ".kt", ".ks", ".cn", ".ct", ".cs", ".relaxation_t"
  // and ".relaxation_s" (floats) from the tree; each key's default is the
  // value held now, so the wheel fills its own values first (SetParams). path
  // is the subtree itself: the wheel's path followed by ".valdrin".
  void Load(const QInfo& info, const char* path);
  void SetInputs(float in0, float in1, float in2, float in3, float in4);
  void Step(float dt);

  const Params& GetParams() const { return params; }
  void SetParams(const Params& p) { params = p; }
  float GetInput(int i) const { return i >= 0 && i < INPUTS ? in[i] : 0.0f; }
  float GetState() const { return state; }
  float GetIntegral() const { return integral; }
  // N; negative in contact (pressing the wheel up).
  float GetNormalForce() const { return normalForce; }
  float GetLongitudinalForce() const { return longitudinalForce; }
  // Lateral force: not modelled, always 0.
  float GetSpareOutput() const { return spareOutput; }
  void SetDebug(bool on) { debug = on; }
  bool IsDebug() const { return debug; }

  static constexpr int INPUTS = 5;

 private:
  Params params = {};
  float in[INPUTS] = {};
  float state = 0.0f;
  float integral = 0.0f;
  float normalForce = 0.0f;
  float longitudinalForce = 0.0f;
  float spareOutput = 0.0f;
  bool debug = false;
};
