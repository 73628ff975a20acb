/*
 * Turns one input of a controller (axis, button, hat or key) into the value of one game control.
 * LoadSettings fills the channel from a settings tree and Save writes the same keys back. Update
 * then reads the bound controller each time it runs and passes the reading through limits, release
 * wait, inversion, ramp and linearity, in that order, leaving the outcome in value. Base and range
 * are derived from min and max, so code that moves a limit has to refresh them. With no controller
 * bound, Update changes nothing.
 */
#include <engine/input/vcontrol.h>
#include <engine/input/vcontroller.h>
#include <engine/session/enginehelpers.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const char* const kAxisNames[VControl::AXES] = {"x", "y", "z", "rx", "ry", "rz", "slider0", "slider1"};

struct NamedKey {
  const char* name;
  int code;
};
const NamedKey kNamedKeys[] = {{"left", 37}, {"right", 39}, {"up", 38}, {"down", 40}, {"space", 32}};

bool IsSteering(int type) {
  return type == 0 || type == 1;
}

// A make-analog channel's ramp per second when the settings give none: a
// key held climbs to full in 0.2 s and falls back in 0.02 s.
constexpr float kDefaultRise = 5, kDefaultFall = 50;

// The distance of two limits, held within 32 bits (a file may give any).
int32_t Span(int32_t a, int32_t b) {
  // Widening to 64 bits first keeps the subtraction from overflowing: limits of -2000000000 and
  // 2000000000 are 4000000000 apart, which is then cut to INT32_MAX.
  const int64_t d = a < b ? int64_t(b) - a : int64_t(a) - b;
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

}  // namespace

qstring ControlsKey(const char* prefix, const char* leaf) {
  qstring s(prefix);
  s += ".";
  s += leaf;
  return s;
}

bool SetControlsFloat(QInfo* info, const qstring& path, float v) {
  char buf[32];
  // Nine significant digits tell any two 32-bit floats apart, so the text loses nothing.
  std::snprintf(buf, sizeof buf, "%.9g", double(v));
  return info->SetString(path, buf);
}

int32_t TruncateToInt(float v) {
  // The negated comparison also catches NaN, for which every comparison is false, and turns it
  // into 0. Casting a NaN or an out-of-range float to an integer would be undefined.
  if (!(v > -2.0e9f)) return v != v ? 0 : -2000000000;
  if (v > 2.0e9f) return 2000000000;
  return static_cast<int32_t>(v);
}

VControl::VControl(int type_) : type(type_) {
  Reset();
}

void VControl::Reset() {
  flags = 0;
  // -1 marks a source as unbound. Update tries axis, button and pov in that order and falls back
  // to the key.
  axis = button = pov = -1;
  key = 0;
  min = 0;
  max = 1000;
  base = range = minAC = maxAC = acThreshold = 0;
  linearity = 1;
  sensitivityRise = kDefaultRise;
  sensitivityFall = kDefaultFall;
  raw = ramp = value = 0;
  controller = nullptr;
}

const char* VControl::AxisName(int a) {
  return a >= 0 && a < AXES ? kAxisNames[a] : nullptr;
}

int VControl::KeyCode(const char* text) {
  if (!text || !*text) return 0;
  if (!text[1]) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    // Either case gives the upper-case code: 'c' is 99 - 97 + 65 = 67.
    const int c = std::tolower(static_cast<unsigned char>(text[0]));
    if (c >= 'a' && c <= 'z') return c - 'a' + 65;
    qwarn("Unknown key '%s'; use a-z", text);
    return 0;
  }
  for (const NamedKey& k : kNamedKeys)
    if (std::strcmp(text, k.name) == 0) return k.code;
  qwarn("Unknown/unsupported key '%s'", text);
  return 0;
}

const char* VControl::KeyName(int code) {
  static const char* const kLetters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                           "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
  if (code >= 65 && code <= 90) return kLetters[code - 65];
  for (const NamedKey& k : kNamedKeys)
    if (k.code == code) return k.name;
  // A code of 0 ends up here, and KeyCode turns the empty text back into 0, so a channel without a
  // key survives a save and load.
  return "";
}

void VControl::SetBaseAndRange() {
  base = min < max ? min : max;
  range = Span(min, max);
}

void VControl::LoadSettings(const QInfo* info, const char* prefix, bool negateDefault) {
  qstring s;
  info->GetString(ControlsKey(prefix, "axis"), s, "");
  axis = -1;
  for (int i = 0; i < AXES; i++)
    if (s.cstr() && std::strcmp(s.cstr(), kAxisNames[i]) == 0) axis = i;
  min = info->GetInt(ControlsKey(prefix, "min"), 0);
  max = info->GetInt(ControlsKey(prefix, "max"), 1000);
  // With these defaults Update can't widen the limits: it clamps to minAC and maxAC, which then
  // equal min and max.
  minAC = info->GetInt(ControlsKey(prefix, "min_ac"), min);
  maxAC = info->GetInt(ControlsKey(prefix, "max_ac"), max);
  acThreshold = info->GetInt(ControlsKey(prefix, "ac_threshold"), 0);
  if (min < max) {
    flags &= ~INVERT;
    base = min;
    range = Span(min, max);
  } else {
    // Reversed limits become ascending ones plus the flag: min 1000 and max 0 are stored as 0 and
    // 1000, so a reading of 1000 first gives 1 and is then inverted to 0. Equal limits take this
    // branch too, with a range of 0.
    flags |= INVERT;
    base = max;
    range = Span(min, max);
    std::swap(min, max);
    std::swap(minAC, maxAC);
  }
  button = info->GetInt(ControlsKey(prefix, "button"), -1);
  if (button != -1) axis = -1;
  pov = info->GetInt(ControlsKey(prefix, "pov"), -1);
  if (pov != -1) {
    // A hat reading doesn't pass through the limits, so an inversion taken from their order is
    // dropped. The negate key below can still set it.
    flags &= ~INVERT;
    axis = button = -1;
  }
  // Toggling lets negate cancel an inversion that came from reversed limits.
  if (info->GetInt(ControlsKey(prefix, "negate"), negateDefault ? 1 : 0) != 0) flags ^= INVERT;
  if (info->GetInt(ControlsKey(prefix, "make_analog"), 0) != 0) flags |= MAKE_ANALOG;
  linearity = info->GetFloat(ControlsKey(prefix, "linearity"), 1.0f);
  sensitivityRise = info->GetFloat(ControlsKey(prefix, "sensitivity_rise"), kDefaultRise);
  sensitivityFall = info->GetFloat(ControlsKey(prefix, "sensitivity_fall"), kDefaultFall);
  info->GetString(ControlsKey(prefix, "key"), s, "");
  key = KeyCode(s.cstr());
}

bool VControl::Save(QInfo* info, const char* prefix) const {
  bool ok = info->SetString(ControlsKey(prefix, "axis"), axis >= 0 ? kAxisNames[axis] : "");
  // The write stands before "&& ok" so that it runs even after an earlier one failed; the result
  // stays false all the same.
  ok = info->SetInt(ControlsKey(prefix, "min"), min) && ok;
  ok = info->SetInt(ControlsKey(prefix, "max"), max) && ok;
  // The auto-calibration limits too, so that the file loads back the same.
  ok = info->SetInt(ControlsKey(prefix, "min_ac"), minAC) && ok;
  ok = info->SetInt(ControlsKey(prefix, "max_ac"), maxAC) && ok;
  ok = info->SetInt(ControlsKey(prefix, "ac_threshold"), acThreshold) && ok;
  ok = info->SetInt(ControlsKey(prefix, "button"), button) && ok;
  ok = info->SetInt(ControlsKey(prefix, "pov"), pov) && ok;
  // Loading sets the invert flag by itself for min >= max (not for a hat):
  // negate is what must be toggled on top of that.
  const bool loadInverts = pov == -1 && min >= max;
  // Limits 0 and 1000 with the flag set save negate 1. With equal limits loading inverts on its
  // own, so an inverted channel saves 0 there.
  ok = info->SetInt(ControlsKey(prefix, "negate"), (IsInverted() != loadInverts) ? 1 : 0) && ok;
  ok = info->SetInt(ControlsKey(prefix, "make_analog"), (flags & MAKE_ANALOG) ? 1 : 0) && ok;
  ok = SetControlsFloat(info, ControlsKey(prefix, "linearity"), linearity) && ok;
  ok = SetControlsFloat(info, ControlsKey(prefix, "sensitivity_rise"), sensitivityRise) && ok;
  ok = SetControlsFloat(info, ControlsKey(prefix, "sensitivity_fall"), sensitivityFall) && ok;
  return info->SetString(ControlsKey(prefix, "key"), KeyName(key)) && ok;
}

void VControl::Update(float dt) {
  if (!controller) return;
  const bool steering = IsSteering(type);
  float half = 0, scale = 1, limit = 1;
  if (steering) {
    // Steering is measured in degrees from the centre: a lock of 240 leaves 120 to each side. Type
    // 0 flips the sign, so both channels are positive towards their own side and 0 towards the
    // other.
    half = controller->GetLock() * 0.5f;
    scale = type == 0 ? -half : half;
    limit = half;
  }
  float f = 0;
  if (axis >= 0) {
    // Works in thousandths, so a non-steering axis at 0.5 gives 500. The 64 bits leave room for
    // the threshold sums and for e * 1000 below.
    int64_t e = TruncateToInt(controller->GetAxis(axis) * scale * 1000.0f);
    if (steering) {
      f = e < 0 ? 0 : e * 0.001f;
    } else {
      if (e < min) {
        // Auto-calibration: a reading beyond the limit by more than the threshold moves the limit,
        // but not past minAC. With min 0, minAC -500 and threshold 100, a reading of -300 makes
        // min -200.
        if (e < int64_t(min) - acThreshold) {
          const int64_t m = e + acThreshold;
          min = m < minAC ? minAC : static_cast<int32_t>(m);
          SetBaseAndRange();
        }
        e = min;
      }
      if (e > max) {
        if (e > int64_t(max) + acThreshold) {
          const int64_t m = e - acThreshold;
          max = m > maxAC ? maxAC : static_cast<int32_t>(m);
          SetBaseAndRange();
        }
        e = max;
      }
      e -= base;
      // Scales the limits to 0..1000: with 200 and 700, a reading of 450 gives 250 * 1000 / 500 =
      // 500, so f is 0.5. Equal limits skip the division by zero.
      if (range != 1000 && range != 0) e = e * 1000 / range;
      f = e * 0.001f;
    }
  } else if (button >= 0) {
    f = static_cast<float>(controller->GetButton(button));
  } else if (pov >= 0) {
    f = static_cast<float>(controller->GetPOV(pov));
  } else {
    f = static_cast<float>(controller->GetKey(key));
  }
  raw = f;
  // Holds the value at 0 until the source reads exactly 0 once, so a button still held from before
  // doesn't count as a new press. Inversion comes later, so an inverted channel shows its limit
  // meanwhile.
  if (flags & WAIT_FOR_RELEASE) {
    value = 0;
    if (f == 0) flags &= ~WAIT_FOR_RELEASE;
  } else {
    value = f;
  }
  if (!steering && (flags & INVERT)) value = limit - value;
  if (flags & MAKE_ANALOG) {
    const float m = steering ? half : 1.0f;
    // Only the sign of the value counts here. At a rise of 5 and a dt of 0.01 the ramp gains 0.05
    // of full travel per call; m keeps that timing the same for steering.
    if (value > 0) {
      ramp += sensitivityRise * dt * m;
      if (ramp > limit) ramp = limit;
    } else {
      ramp -= sensitivityFall * dt * m;
      if (ramp < 0) ramp = 0;
    }
    value = ramp;
  }
  // The curve is applied to the fraction of full travel and scaled back. The test avoids dividing
  // by zero when the lock is 0.
  if (limit != 0) value = limit * ApplyLinearity(value / limit, linearity);
}
