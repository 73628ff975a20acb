// The HUD element's variables and value pipeline.
#include <engine/session/vexternallink.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <cmath>
#include <cstdio>

#include <dynel/psamplehold.h>
#include <tessel/qbytereader.h>
#include <tessel/qcurve.h>
#include <tessel/qtimer.h>

namespace {
// Control types of the controller engine the indicators read.
constexpr int kControlIndicatorLeft = 34;
constexpr int kControlIndicatorRight = 35;
constexpr int kControlHighBeam = 37;

// Live-data packet fields (little-endian).
int32_t PacketInt(const uint8_t* p, size_t offset) {
  QByteReader r(p, VViewSet::LIVE_DATA_BYTES);
  r.Seek(offset);
  return r.S32LE();
}
float PacketFloat(const uint8_t* p, size_t offset) {
  QByteReader r(p, VViewSet::LIVE_DATA_BYTES);
  r.Seek(offset);
  return r.F32LE();
}
// Bits count from the lowest of the flag word at offset 68: a word of 6 has bits 1 and 2 set and
// bit 0 clear.
float PacketBit(const uint8_t* p, int bit) {
  return float((uint32_t(PacketInt(p, 68)) >> bit) & 1u);
}

// A nan fails both comparisons and comes back unchanged, which is why Key refuses it on loading
// and ToInt tests for it.
float Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Values of the pipeline as integers: a file's wide clamps (or a variable
// beyond them) may give a value past the int range, and nan; both are cut
// before the conversion (largest float below 2^31, nan as zero).
int ToInt(float v) {
  const float lim = 2147483520.0f;
  // Must come first: nan would pass both limit tests below and reach a conversion that is
  // undefined for it.
  if (!(v == v)) return 0;
  return int(v > lim ? lim : v < -lim ? -lim : v);
}

float Hook(int (*f)(const VSceneCar*), const VSceneCar* car) {
  return f ? float(f(car)) : 0.0f;
}
}  // namespace

// The first switch takes the variables whose source does not depend on the car alone. After it a
// car answers for the rest, and the live packet is read last, when there is no car. A source that
// is absent reads 0.
float VViewElt::ReadVariable() const {
  const VViewSet* set = GetViewSet();
  const VSceneCar* car = set ? set->GetCar() : nullptr;
  const uint8_t* packet = set ? set->GetLiveData() : nullptr;
  const VViewSceneHooks& hooks = VViewSet::Hooks();
  // Chosen by the engine manager rather than the car.
  switch (var) {
    case VAR_LAPTIME:
    case VAR_BESTTIME:
      // With a manager but no car the result is 0; the packet is not tried.
      if (vmgr) return car ? Hook(var == VAR_LAPTIME ? hooks.lapTime : hooks.bestTime, car) : 0.0f;
      return packet ? float(PacketInt(packet, var == VAR_LAPTIME ? 60 : 64)) : 0.0f;
    case VAR_INDICATOR_LEFT:
    case VAR_INDICATOR_RIGHT:
    case VAR_HIGHBEAM: {
      if (vmgr) {
        const int type = var == VAR_INDICATOR_LEFT    ? kControlIndicatorLeft
                         : var == VAR_INDICATOR_RIGHT ? kControlIndicatorRight
                                                      : kControlHighBeam;
        return hooks.control ? hooks.control(type) : 0.0f;
      }
      if (!packet) return 0;
      return PacketBit(packet, var == VAR_INDICATOR_LEFT ? 0 : var == VAR_INDICATOR_RIGHT ? 1 : 3);
    }
    case VAR_PREVIEW:
      return packet ? float(PacketInt(packet, 96)) : 0.0f;
    case VAR_TIME_OF_DAY:
      // Divides by 60, to suit the hours and minutes of FormatDigital: 27000 becomes about 450,
      // shown as 07:30.
      return hooks.timeOfDay ? hooks.timeOfDay() * 0.01666667f : 0.0f;
    default:
      break;
  }
  if (car) {
    switch (var) {
      case VAR_LAP:
        return vmgr ? Hook(hooks.lap, car) : 0.0f;
      case VAR_RACEPOSITION:
        return Hook(hooks.racePosition, car);
      case VAR_INTERMEDIATE:
        return Hook(hooks.lastSplit, car);
      case VAR_PACENOTE:
        return Hook(hooks.paceNote, car);
      // The gaps come from the standings; none known reads 0.
      case VAR_TIMEDIFF_FRONT:
        return Hook(hooks.gapAhead, car);
      case VAR_TIMEDIFF_REAR:
        return Hook(hooks.gapBehind, car);
      case VAR_VELOCITY_WC:
        return std::fabs(car->GetViewValue(VAR_VELOCITY_WC));
      case VAR_FUEL_AVG_LAP: {
        if (!hooks.lapStartFuel) return 0;
        const float used = hooks.lapStartFuel(car) - car->GetViewValue(VAR_FUEL);
        const float distance = car->GetViewValue(VAR_CAR_LAP_DISTANCE);
        // Avoids dividing by almost nothing at the start of a lap. Fuel above the lap's starting
        // amount makes used negative and also reads 0.
        if (distance < 0.1f || used < 0) return 0;
        // Consumption per 100 units of 1000: 0.5 used over a distance of 5000 gives 0.5 * 100 / 5
        // = 10.
        return used * 100.0f / (distance * 0.001f);
      }
      case VAR_UNKNOWN:
        return 0;
      default:
        return car->GetViewValue(var);
    }
  }
  // Reached without a car, since the cases above all return.
  if (!packet) return 0;
  switch (var) {
    case VAR_RPM:
      return PacketFloat(packet, 12);
    case VAR_GEAR:
      return float(PacketInt(packet, 8));
    case VAR_VELOCITY:
    case VAR_VELOCITY_WC:
    case VAR_GEARBOX_VEL:
      return PacketFloat(packet, 16);
    case VAR_GFORCE_LAT:
      return PacketFloat(packet, 24);
    case VAR_GFORCE_LON:
      return PacketFloat(packet, 28);
    case VAR_RACEPOSITION:
      return float(PacketInt(packet, 32));
    case VAR_INTERMEDIATE:
      return float(PacketInt(packet, 36));
    case VAR_PACENOTE:
      return float(PacketInt(packet, 40));
    case VAR_TIMEDIFF_FRONT:
      return float(PacketInt(packet, 44));
    case VAR_TIMEDIFF_REAR:
      return float(PacketInt(packet, 48));
    case VAR_LIGHTS:
      return PacketBit(packet, 2);
    case VAR_SPEED_LIMITER:
      return PacketBit(packet, 4);
    case VAR_HANDBRAKES:
      return PacketFloat(packet, 88);
    default:
      return 0;
  }
}

// Feeds the raw variable, not GetValue: curve, clamps and factor are applied later to the held
// value. dt is in seconds, the unit Load gives the period.
void VViewElt::UpdateHold(float dt) {
  if (hold) hold->Update(ReadVariable(), dt);
}

// Blinks a value other than 0, starting with the shown half. With a duration of 500 it is shown up
// to 250 ms, reads 0 from 251 to 500, and then the timer restarts. The state advances with the
// calls, so GetValue is not a pure read.
float VViewElt::Flash(float v) {
  if (flashDuration <= 0 || !flashTimer) return v;
  if (!flashRunning) {
    if (v != 0) {
      flashTimer->Reset();
      flashTimer->Start();
      flashRunning = true;
    }
    return v;
  }
  if (v == 0) {
    // Stopping here lets the next value other than 0 begin again with the shown half.
    flashTimer->Stop();
    flashRunning = false;
    return 0;
  }
  const int t = flashTimer->GetMilliSeconds();
  if (t > flashDuration) {
    flashTimer->Reset();
    flashTimer->Start();
    return v;
  }
  if (t > flashDuration / 2) return 0;
  return v;
}

float VViewElt::GetValue() {
  // 1. Held or read.
  float raw = hold ? hold->held : ReadVariable();
  // 2. Map curve.
  if (curve) raw = curve->GetValue(raw);
  // 3. Raw clamp.
  raw = Clamp(raw, minValue, maxValue);
  // 4. Factor and inversion.
  float v = factor * raw;
  // Values up to 0.000001, negative ones included, give 99999 instead of a division by zero; 0.25
  // gives 4. The final clamp still applies to the result.
  if (flags & INVERT) v = v > 0.000001f ? 1.0f / v : 99999.0f;
  // 5. Final clamp, 6. flashing.
  return Flash(Clamp(v, min, max));
}

// The variables listed here skip hold, curve, clamps, factor and flashing. Without a car the
// result is 0 even if a packet is present, which FormatTimeText shows as dashes.
int VViewElt::GetIntValue() {
  const VViewSet* set = GetViewSet();
  if (!set || !set->GetCar()) return 0;
  switch (var) {
    case VAR_RPM:
    case VAR_LAPTIME:
    case VAR_BESTTIME:
    case VAR_GEAR:
    case VAR_LAP:
    case VAR_GEARBOX_VEL:
    case VAR_ODOMETER:
    case VAR_MZ:
      return ToInt(ReadVariable());
    case VAR_VELOCITY_WC:
      // Signed here, unlike the value pipeline.
      return ToInt(set->GetCar()->GetViewValue(VAR_VELOCITY_WC));
    default:
      return ToInt(GetValue());
  }
}

float VViewElt::GetAngle() {
  // A range narrower than 0.001 counts as none, which keeps the division below away from zero.
  if (std::fabs(maxAngle - minAngle) < 0.001f || std::fabs(maxValue - minValue) < 0.001f) return 0;
  const float c = Clamp(GetValue(), minValue, maxValue);
  // Linear between the ends: with values 0 to 8000 and angles -120 to 120, 6000 gives -120 + 6000
  // * 240 / 8000 = 60.
  return minAngle + (c - minValue) * (maxAngle - minAngle) / (maxValue - minValue);
}

float VViewElt::GetOffset() {
  if (std::fabs(maxOffset - minOffset) < 0.001f || std::fabs(maxValue - minValue) < 0.001f) return 0;
  const float c = Clamp(GetValue(), minValue, maxValue);
  // A falling range works too: offsets 100 to 0 over values 0 to 1 give 75 at 0.25.
  return minOffset + (c - minValue) * (maxOffset - minOffset) / (maxValue - minValue);
}

void VViewElt::FormatTimeText(int ms, char* out) {
  if (ms == 0) {
    std::snprintf(out, MAX_TEXT, "--:--:--");
    return;
  }
  // 83456 gives 01:23:456. Minutes wrap at 60, so a full hour shows 00:00:000.
  std::snprintf(out, MAX_TEXT, "%02d:%02d:%03d", (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
}

void VViewElt::FormatDigital(int format, int digits, float value, char* out) {
  // Fields wider than the text buffer are cut to it.
  const int width = digits < 0 ? 0 : digits > MAX_TEXT - 16 ? MAX_TEXT - 16 : digits;
  // Values beyond the integers (a clamp of ±86,400,000 keeps them inside;
  // a file's own wider clamp may not) are cut to the int range.
  const float lim = 2147483520.0f;
  const float vc = value != value ? 0 : value > lim ? lim : value < -lim ? -lim : value;
  const int iv = ToInt(vc);
  switch (format) {
    case FMT_TIME:
      // Minutes do not wrap here: 3723004 gives 62:03.004.
      std::snprintf(out, MAX_TEXT, "%02d:%02d.%03d", iv / 60000, (iv / 1000) % 60, iv % 1000);
      break;
    case FMT_RELATIVE_TIME: {
      // The cut above keeps iv within ±2147483520, so the negation cannot overflow.
      const int a = iv < 0 ? -iv : iv;
      // The sign is printed apart from the digits: -1234 gives "- 0:01.234".
      std::snprintf(out, MAX_TEXT, "%c%2d:%02d.%03d", iv < 0 ? '-' : '+', a / 60000, (a / 1000) % 60,
                    a % 1000);
      break;
    }
    case FMT_FLOAT_1:
      // Prints vc rather than iv to keep the fraction: 3.14 in a width of 5 gives 3.1 after two
      // spaces.
      std::snprintf(out, MAX_TEXT, "%*.1f", width, double(vc));
      break;
    case FMT_TIME_OF_DAY:
      std::snprintf(out, MAX_TEXT, "%02d:%02d", iv / 60, iv % 60);
      break;
    default:
      // Pads with spaces, over which PaintDigital moves its pen, so numbers stay right-aligned. A
      // number longer than the width is printed whole.
      std::snprintf(out, MAX_TEXT, "%*d", width, iv);
      break;
  }
}

// Gives the same text as PaintTime and PaintDigital would draw. The buffer must hold MAX_TEXT
// characters.
void VViewElt::FormatText(char* out) {
  if (kind == TIME)
    FormatTimeText(GetIntValue(), out);
  else
    FormatDigital(format, digits, GetValue(), out);
}
