/*
 * Runs a car's physics step through its plug-in. Step has FillInput gather controls, wheel
 * surfaces, placement and spares into the input record, calls the plug-in, then has ProcessOutput
 * check the answer and turn it into engine axes and gearbox indices before the car takes it. Both
 * records are members that outlive the step, and TestOutput reads the time FillInput stored, so
 * the filling has to come first. The switches from ReadSettings choose the dumps and the test
 * motion.
 */
#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vinternalphysics.h>
#include <engine/vehicle/vphysicsplugin.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dmatrix3.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include "pluginrecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kLogName = "itorvix2_log_input.txt";

// A float is finite unless its exponent bits are all ones.
bool Finite(float f) {
  // The bits are copied out and tested as an integer, so no float comparison is involved.
  // Infinities and NaNs both have all exponent bits set; 1.0f is 0x3F800000 and passes.
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return (u & 0x7F800000u) != 0x7F800000u;
}

// Plug-in axes (x forward, y sideways, z up) to engine axes.
void ToEngineAxes(float* v) {
  // The vector is rewritten in place, so all three values are read before the first write. Forward
  // 1, sideways 2, up 3 comes out as (2, 3, 1).
  const float x = v[0], y = v[1], z = v[2];
  v[0] = y;
  v[1] = z;
  v[2] = x;
}

}  // namespace

VInternalPhysics::VInternalPhysics(VCar* car_) : car(car_) {}

void VInternalPhysics::ReadSettings(const QInfo* info) {
  if (!info) return;
  const struct {
    const char* key;
    uint32_t bit;
  } keys[] = {{"itorvix.debug_input", DEBUG_INPUT},
              {"itorvix.debug_output", DEBUG_OUTPUT},
              {"itorvix.debug_output_post", DEBUG_OUTPUT_POST},
              {"itorvix.test_output", TEST_OUTPUT}};
  // Bits are only added here: a key that is absent or 0 does not clear a bit that is already set.
  for (const auto& k : keys)
    if (info->GetInt(k.key, 0)) flags |= k.bit;
}

// Returns false only when the plug-in reports an error. A car without a plug-in, and output that
// ProcessOutput rejects, both return true.
bool VInternalPhysics::Step() {
  VPhysicsPlugin* plugin = car ? car->GetPhysicsPlugin() : nullptr;
  if (!plugin) return true;
  FillInput(&input);
  if (flags & DEBUG_INPUT) DumpInput(&input);
  plugin->Step(&input, &output);
  VortaErrorRecord error{};
  if (plugin->GetError(&error)) {
    // The library's message stops this car's plug-in, not the program.
    PluginPrint(car, nullptr, "Phyplugin says: %s\n", error.message);
    qerr("eTorvix/DLL plugin says: %s\n", error.message);
    return false;
  }
  // This dump shows the plug-in's own axes and gear numbers. The one after ProcessOutput shows the
  // converted ones, or the same raw numbers when the check failed, because the check comes before
  // any conversion.
  if (flags & DEBUG_OUTPUT) DumpOutput(&output);
  const bool ok = ProcessOutput(&output);
  if (flags & DEBUG_OUTPUT_POST) DumpOutput(&output);
  // Output that failed the test never reaches the body.
  if (ok) car->ApplyPluginOutput(output);
  return true;
}

void VInternalPhysics::FillInput(VortaPhysicsInput* in) {
  // The step length is fixed at one millisecond, not measured.
  in->dt = 0.001f;
  in->time = car ? car->GetSimTime() : 0;
  const VControlSource* c = car ? car->GetControlSource() : nullptr;
  // Without a control source every control reads as 0.
  auto value = [c](int type) { return c ? c->GetControlValue(type) : 0.0f; };
  // Left and right are separate controls in degrees; their difference is one signed angle in
  // radians, left positive. Left 20 and right 0 give about 0.349.
  in->steer = (value(VControlSource::STEERLEFT) - value(VControlSource::STEERRIGHT)) / 57.29578f;
  in->throttle = value(VControlSource::THROTTLE);
  in->brakes = value(VControlSource::BRAKES);
  in->clutch = value(VControlSource::CLUTCH);
  in->handbrake = value(VControlSource::HANDBRAKE);
  // Stretches 0..1 to -1..1, so a control at 0.5 means no side load.
  in->sideLoad = 2 * value(VControlSource::SIDELOAD) - 1;
  in->shiftDown = value(VControlSource::SHIFTDOWN) > 0.5f ? 1 : 0;
  in->shiftUp = value(VControlSource::SHIFTUP) > 0.5f ? 1 : 0;
  in->custom[0] = value(VControlSource::SPEEDLIMITER) >= 1 ? 1 : 0;
  // Clears bytes 100 to 127 by raw offset, so a change to the record's layout has to change these
  // two numbers as well.
  std::memset(reinterpret_cast<uint8_t*>(in) + 100, 0, 28);
  if (VPhysicsPlugin* p = car ? car->GetPhysicsPlugin() : nullptr) p->ClearRestarted();
  const int wheels = car ? car->GetWheelCount() : 0;
  // The record is filled for four wheels at most. With fewer wheels the remaining slots keep what
  // they held, since the record is reused from step to step.
  for (int i = 0; i < wheels && i < 4; i++) {
    const VWheel* w = car->GetWheelPart(i);
    VortaWheelInput& slot = in->wheel[i];
    // Before the first surface query a wheel has no surface: road, no normal.
    slot.surfaceType = w->surface.surface ? w->surface.surface->type : 0;
    for (int k = 0; k < 3; k++) slot.normal[k] = w->surface.normal[k];
    slot.deflection = car->GetWheelDeflection(i);
  }
  if (car) {
    StoreVector(in->placementPos, car->GetPlacementPosition());
    StoreQuaternion(in->placementQuat, car->GetPlacementQuaternion());
  } else {
    in->placementQuat[0] = 1;
  }
  // The stored spares go in first and the live values are written over them. On a four-wheeled car
  // slots 0 to 5 therefore carry brakes and grip, and a value from SetSpare reaches the plug-in
  // only from slot 6 up.
  std::memcpy(in->spare, spares, sizeof(spares));
  in->spare[0] = value(VControlSource::BRAKES);
  in->spare[1] = value(VControlSource::BRAKES_REAR);
  for (int i = 0; i < wheels && i < 8; i++) {
    const VWheel* w = car->GetWheelPart(i);
    // A wheel that has no surface yet counts as full grip, 1.0.
    in->spare[2 + i] = w->surface.surface ? w->surface.surface->gripFactor : 1.0f;
  }
}

// Converts the record in place, so it must run exactly once for each plug-in answer: a second pass
// would turn the axes again and move first gear from 2 to 3.
bool VInternalPhysics::ProcessOutput(VortaPhysicsOutput* out) {
  // Offsets 0 to 103 (position to the unused integer) and each wheel
  // record's first value must be finite.
  const float* f = out->position;
  // The index runs on past position into the fields behind it, 26 values of 4 bytes, so this check
  // depends on the order of the record's fields.
  bool finite = true;
  for (int i = 0; i < 26 && finite; i++) finite = Finite(f[i]);
  for (int w = 0; w < 4 && finite; w++) finite = Finite(out->wheel[w].check);
  if (!finite) {
    qerr("iTorvix: DLL produces NaN output");
    PluginPrint(car, nullptr, "iTorvix: DLL produces NaN output\n");
    return false;
  }
  ToEngineAxes(out->position);
  ToEngineAxes(out->velocity);
  // Velocity is also turned by the car's placement rotation, row by row; position and the
  // accelerations only change axes. The axis change comes first because the matrix works on engine
  // axes.
  const float* R = car ? car->GetPlacementRotation().m : nullptr;
  if (R) {
    // A copy is needed because each row reads all three components while the loop overwrites them.
    const float v[3] = {out->velocity[0], out->velocity[1], out->velocity[2]};
    for (int i = 0; i < 3; i++)
      out->velocity[i] = R[3 * i] * v[0] + R[3 * i + 1] * v[1] + R[3 * i + 2] * v[2];
  }
  ToEngineAxes(out->acceleration);
  ToEngineAxes(out->rotAcceleration);
  // Plug-in gears (-1 reverse, 0 neutral, 1 up) to gearbox indices (1
  // reverse, 0 neutral, 2 up); the top is the gearbox's last index.
  int gear = out->gear;
  // The limit applies to the plug-in's number, before the shift by one, so the highest result is
  // MAX_PLUGIN_GEAR + 1.
  if (gear > MAX_PLUGIN_GEAR) gear = MAX_PLUGIN_GEAR;
  if (gear == -1)
    gear = 1;
  else if (gear > 0)
    gear++;
  out->gear = gear;
  // Comes last so that the test values, already in engine axes and gearbox indices, are not
  // converted.
  if (flags & TEST_OUTPUT) TestOutput(out);
  return true;
}

// Replaces the plug-in's motion with smooth waves made from the simulation time alone, so the same
// time gives the same output. Engine speed, for example, swings between 50 and 1050 around 550.
void VInternalPhysics::TestOutput(VortaPhysicsOutput* out) const {
  const float t = input.time / 1000.0f;
  const float s = std::sin(t);
  out->position[0] = 0;
  out->position[1] = 0.2f;
  out->position[2] = 0;
  out->velocity[0] = 5 * s;
  out->velocity[1] = 3 * s;
  out->velocity[2] = 7 * s;
  for (int i = 0; i < 3; i++) out->acceleration[i] = out->rotAcceleration[i] = 0;
  out->steerFeedback = 4 * s;
  out->steerPosition = 20 * s;
  out->engineRotVel = 500 * s + 550;
  out->gear = int(3 * s + 2);
  const float a = 0.5f * std::sin(t / 2);
  // A rotation about the first axis by at most 0.5 radians either way. Using t / 2 makes it swing
  // at half the pace of the other waves, about 12.6 seconds a cycle.
  const float m[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
  std::memcpy(out->orientation, m, sizeof(m));
}

void VInternalPhysics::DumpInput(const VortaPhysicsInput* in, qstring* text) const {
  PluginPrint(car, text, "IPhy in: t=%d, thr=%.2f, brk=%.2f, hbrk=%.2f, cltch=%.2f, str=%.2f\n", in->time,
              double(in->throttle), double(in->brakes), double(in->handbrake), double(in->clutch),
              double(in->steer));
  PluginPrint(car, text, " tirePen: %.3f %.3f %.3f %.3f\n", double(in->wheel[0].deflection),
              double(in->wheel[1].deflection), double(in->wheel[2].deflection),
              double(in->wheel[3].deflection));
  PluginPrint(car, text, " sideLoad=%.2f, shiftDown=%d, shiftUp=%d\n", double(in->sideLoad), in->shiftDown,
              in->shiftUp);
  PluginPrint(car, text, " spares %.2f %.2f %.2f %.2f %.2f %.2f...\n", double(in->spare[0]),
              double(in->spare[1]), double(in->spare[2]), double(in->spare[3]), double(in->spare[4]),
              double(in->spare[5]));
  PluginPrint(car, text, " customBut %d %d %d %d %d\n", in->custom[0], in->custom[1], in->custom[2],
              in->custom[3], in->custom[4]);
}

// Serves both dumps in Step, so the gear printed depends on the moment: third gear reads 3 before
// ProcessOutput and 4 after it.
void VInternalPhysics::DumpOutput(const VortaPhysicsOutput* out, qstring* text) const {
  PluginPrint(car, text, "IPhy out: acc=%.2f %.2f %.2f, rotAcc=%.2f %.2f %.2f\n",
              double(out->acceleration[0]), double(out->acceleration[1]), double(out->acceleration[2]),
              double(out->rotAcceleration[0]), double(out->rotAcceleration[1]),
              double(out->rotAcceleration[2]));
  PluginPrint(car, text, "  out posX=%.2f %.2f %.2f, engineRotVel=%.2f\n", double(out->position[0]),
              double(out->position[1]), double(out->position[2]), double(out->engineRotVel));
  PluginPrint(car, text, "  vel=%.2f %.2f %.2f, steerPos=%.2f, gear=%d\n", double(out->velocity[0]),
              double(out->velocity[1]), double(out->velocity[2]), double(out->steerPosition), out->gear);
  const float* m = out->orientation;
  PluginPrint(car, text, "  m: x=%.2f %.2f %.2f, y=%.2f %.2f %.2f, z=%.2f %.2f %.2f\n", double(m[0]),
              double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]), double(m[6]),
              double(m[7]), double(m[8]));
  PluginPrint(car, text, "  susp: [ %.4f %.4f %.4f %.4f ]\n", double(out->wheel[0].suspensionLength),
              double(out->wheel[1].suspensionLength), double(out->wheel[2].suspensionLength),
              double(out->wheel[3].suspensionLength));
  PluginPrint(car, text, "  skid0 %f, rotVel0 %f\n", double(out->wheel[0].skid),
              double(out->wheel[0].rotationalVelocity));
}

// The first successful call creates the file with its heading and returns; records are appended
// from the next call on. The started bit is set only after the file could be opened, so a failure
// is tried again on the next call.
void VInternalPhysics::LogInput(const VortaPhysicsInput* in) {
  if (!(flags & INPUT_LOG_STARTED)) {
    FILE* fp = std::fopen(kLogName, "wb");
    if (!fp) {
      qwarn("VInternalPhysics:LogInput(): can't write '%s'", kLogName);
      return;
    }
    std::fprintf(fp, "iTorvix input (%s)\n", kLogName);
    std::fclose(fp);
    flags |= INPUT_LOG_STARTED;
    return;
  }
  FILE* fp = std::fopen(kLogName, "ab");
  if (!fp) {
    qwarn("VInternalPhysics:LogInput(): can't write '%s'", kLogName);
    return;
  }
  const float* g = in->placementPos;  // 15 floats from offset 8 to 67
  std::fprintf(fp, "-----------\n");
  std::fprintf(
      fp,
      "dt %f time %d initialPos %f %f %f initialVel %f %f %f initialRotMat %f %f %f - %f %f %f - %f %f %f\n",
      double(in->dt), in->time, double(g[0]), double(g[1]), double(g[2]), double(g[3]), double(g[4]),
      double(g[5]), double(g[6]), double(g[7]), double(g[8]), double(g[9]), double(g[10]), double(g[11]),
      double(g[12]), double(g[13]), double(g[14]));
  std::fprintf(
      fp,
      "steerAngle %f throttle %f brakes %f clutch %f parkingBrake %f shiftDown %d shiftUp %d gear1-7/R %d "
      "%d %d %d %d %d %d %d\n",
      double(in->steer), double(in->throttle), double(in->brakes), double(in->clutch), double(in->handbrake),
      in->shiftDown, in->shiftUp, in->gearButton[0], in->gearButton[1], in->gearButton[2], in->gearButton[3],
      in->gearButton[4], in->gearButton[5], in->gearButton[6], in->gearButton[7]);
  std::fprintf(fp, "custombutton ...\n");
  std::fprintf(fp, "customaxes ...\n");
  std::fprintf(fp, "sideLoad %f\n", double(in->sideLoad));
  for (const VortaWheelInput& w : in->wheel)
    std::fprintf(fp, "surfaceID %d normal %f %f %f deflection %f\n", w.surfaceType, double(w.normal[0]),
                 double(w.normal[1]), double(w.normal[2]), double(w.deflection));
  for (int i = 0; i < SPARES; i++) std::fprintf(fp, "spare%d %f\n", i, double(in->spare[i]));
  // Closing after each record hands it to the system, so it is not lost if the plug-in later
  // brings the program down.
  std::fclose(fp);
}

// The value stays stored and is copied into the input at each FillInput. An index outside
// 0..SPARES - 1 gives a warning and changes nothing.
void VInternalPhysics::SetSpare(int index, float value) {
  if (index < 0 || index >= SPARES) {
    qwarn("VInternalPhysics:SetSpare(%d) out of range 0..%d", index, SPARES - 1);
    return;
  }
  spares[index] = value;
}

// Returns the stored value, not the one sent: for slot 0 that is not the brake control FillInput
// puts there.
float VInternalPhysics::GetSpare(int index) const {
  if (index < 0 || index >= SPARES) {
    qwarn("VInternalPhysics:GetSpare(%d) out of range 0..%d", index, SPARES - 1);
    return 0;
  }
  return spares[index];
}
