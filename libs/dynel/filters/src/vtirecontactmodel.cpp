/*
 * Turns the wheel's inputs into a normal and a longitudinal tyre force. SetInputs stores the
 * inputs, and Step uses them together with the deflection kept from earlier steps, so inputs must
 * be set before each step that should see new ones.
 */
#include <dynel/vtirecontactmodel.h>

#include <cmath>
#include <string>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

// The forces keep their last values until the next Step.
void VTireContactModel::Clear() {
  state = 0.0f;
  integral = 0.0f;
}

void VTireContactModel::Load(const QInfo& info, const char* path) {
  const std::string base = std::string(path ? path : "") + ".";
  struct Key {
    const char* name;
    float Params::*member;
  };
  static const Key kKeys[] = {
      {"kn", &Params::kn},
      {"kt", &Params::kt},
      {"ks", &Params::ks},
      {"cn", &Params::cn},
      {"ct", &Params::ct},
      {"cs", &Params::cs},
      {"relaxation_t", &Params::relaxationT},
      {"relaxation_s", &Params::relaxationS},
  };
  // A key absent from the tree leaves its parameter as it was.
  for (const Key& k : kKeys) params.*k.member = info.GetFloat((base + k.name).c_str(), params.*k.member);
}

void VTireContactModel::SetInputs(float in0, float in1, float in2, float in3, float in4) {
  in[0] = in0;
  in[1] = in1;
  in[2] = in2;
  in[3] = in3;
  in[4] = in4;
}

void VTireContactModel::Step(float dt) {
  // A distance of exactly 0 still counts as contact, with no normal force.
  if (in[0] > 0.0f) {
    normalForce = longitudinalForce = spareOutput = 0.0f;
    // Dropping the deflection lets the next contact start unstrained.
    state = integral = 0.0f;
    return;
  }
  normalForce = params.kn * in[0];
  // With in3 50, in4 0.3, in1 14, relaxationT 2 and state 0.005, s is 15 - 14 - 0.5 = 0.5; the
  // state settles at 0.01, where s is 0.
  const float s = in[3] * in[4] - in[1] - std::fabs(in[3]) * params.relaxationT * state;
  state += s * dt;
  // Uses the deflection just advanced, not the one that entered s.
  longitudinalForce = params.kt * state + params.ct * s;
  integral += dt * in[2];
  spareOutput = 0.0f;
  if (debug) qdbg("Dt %f\n", double(state));
}
