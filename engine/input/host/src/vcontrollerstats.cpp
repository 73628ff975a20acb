// The controller engine's lines of the statistics pages' controls page:
// the safety bits, each controller with its steering lock (and a joystick's
// force-feedback settings) and every control type that has a control.
#include <engine/input/qdxjoy.h>
#include <engine/input/vcontrol.h>
#include <engine/input/vcontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerstats.h>
#include <engine/input/vjoystickcontroller.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/session/vmanager.h>
#include <engine/session/vstatspages.h>

#include <tessel/qstring.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void WriteControllerSection(const VSceneCar*, VStatsLines* out) {
  VControllerStats::Write(GetManagerControllerEngine(vmgr), out);
}

}  // namespace

// Picks the first input that is set, in the order axis, button, pov, key, and "-" when none is.
// Axis, button and pov count from 0, so button 0 still prints as "button 0", while a key must be
// above 0.
std::string VControllerStats::InputName(const VControl& c) {
  // An axis index that has no name gives null here and falls through to the tests below.
  if (const char* axis = c.GetAxis() >= 0 ? VControl::AxisName(c.GetAxis()) : nullptr) return axis;
  char buf[32];
  if (c.GetButton() >= 0) {
    std::snprintf(buf, sizeof buf, "button %d", c.GetButton());
    return buf;
  }
  if (c.GetPOV() >= 0) {
    std::snprintf(buf, sizeof buf, "pov %d", c.GetPOV());
    return buf;
  }
  if (c.GetKey() > 0) {
    const char* k = VControl::KeyName(c.GetKey());
    // A key without a name, or with an empty one, is shown by its number instead.
    if (k && k[0]) return std::string("key ") + k;
    std::snprintf(buf, sizeof buf, "key %d", c.GetKey());
    return buf;
  }
  return "-";
}

void VControllerStats::Write(const VControllerEngine* engine, VStatsLines* out) {
  if (!engine || !out) return;
  const int safety = engine->GetSafety();
  qstring names;
  VControllerEngine::SafetyToText(safety, names);
  out->Printf("Safety", "%s (%d)", names.cstr(), safety);
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    const VController* c = engine->GetController(i);
    if (!c) continue;
    out->PlainPrintf("Controller %s: lock %.0f", c->GetName(), double(c->GetLock()));
    // The type name is compared before the static_cast, which would be invalid on another kind of
    // controller.
    if (std::strcmp(c->TypeName(), "joystick") != 0) continue;
    const auto* j = static_cast<const VJoystickController*>(c);
    if (j->GetDevice() && j->GetDevice()->HasForceFeedback())
      out->Printf("Controller FF", "Friction %d, stick %d, damping %d, inertia %d", j->GetFriction(),
                  j->GetStickFriction(), j->GetDamping(), j->GetInertia());
  }
  for (int t = 0; t < V_CONTROL_TYPES; t++) {
    const VControl* c = engine->GetControl(t);
    // A type without a control gets no line, so the page grows with the controls that are set up.
    if (!c) continue;
    out->PlainPrintf("Ctl %s (%s): %.2f (raw %.2f)", GetControlName(t), InputName(*c).c_str(),
                     double(c->GetValue()), double(c->GetRaw()));
  }
}

void VControllerStats::Install() {
  // WriteControllerSection looks the engine up on each call, so the page follows an engine
  // replaced after this registration.
  VStatsPages::SetSectionWriter(VStatsPages::SECTION_CONTROLLERS, WriteControllerSection);
}
