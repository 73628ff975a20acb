/*
 * Animates the pilot's body from the steering and the gearbox. Init finds the sequences named in
 * the car file and sets up one lasting mixer state for steering; Update sets that state's time
 * from the steering angle, adds a passing state per gear change, then runs the mixer and hands its
 * pose to the skeleton and the skin. Init must succeed before shifts can play, and the mixer's
 * state count is what tells a shift under way from steering alone.
 */
#include <engine/vehicle/carpilotcontroller.h>

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vsteer.h>
#include <marl/danimation.h>
#include <marl/danimlayergotoweight.h>
#include <marl/danimlayerplay.h>
#include <marl/danimlayerplayreversed.h>
#include <marl/danimlayertimeconstraint.h>
#include <marl/danimsequence.h>
#include <marl/dskeleton.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kPrefix = "pilot.body.model.animation";

// Reads a number below the animation prefix; without info, or when the file holds an infinite or
// NaN value, the default stands in, so later divisions and times stay finite.
float Key(const QInfo* info, const char* key, float def) {
  char path[96];
  std::snprintf(path, sizeof(path), "%s.%s", kPrefix, key);
  const float v = info ? info->GetFloat(path, def) : def;
  return std::isfinite(v) ? v : def;
}

int IntKey(const QInfo* info, const char* key, int def) {
  char path[96];
  std::snprintf(path, sizeof(path), "%s.%s", kPrefix, key);
  return info ? info->GetInt(path, def) : def;
}

}  // namespace

// Clears all earlier state first, so it can run again for another model. True means only that the
// model can be animated: steering and shifting each stay off when their sequences are absent.
bool CarPilotController::Init(VCarContext* car_, VSteer* steer_, VModel* model_, const QInfo* info) {
  car = car_;
  steer = steer_;
  model = model_;
  mixer.Clear();
  flags = 0;
  shiftMode = -1;
  timePerRadian = 0;
  steeringLayer = -1;
  steeringConstraint = nullptr;
  shiftSpeed = blendSpeed = 1;
  shiftSequences[SHIFT_UP] = shiftSequences[SHIFT_DOWN] = -1;
  if (!model) return false;
  DAnimation* anim = model->GetAnimation();
  // Both parts are needed. Releasing also drops the skeleton, which makes Update and PaintSkeleton
  // return early.
  if (!model->GetSkeleton() || !anim) {
    model->ReleaseAnimation();
    return false;
  }
  // Starting from the present time and gear keeps the first Update from playing a shift for a gear
  // already engaged.
  if (car) {
    lastUpdate = car->GetSimTime();
    if (const VGearBox* g = car->GetGearBox()) lastGear = g->GetGear();
  }

  // Steering: the sequence spans the range of steering it shows.
  if (DAnimSequence* s = anim->GetSequence(IntKey(info, "steer_seq", -1))) {
    // The file gives degrees; a range under 1 radian either way counts as 1. A 2 s sequence over
    // 200 degrees (3.49 rad) gives about 0.57 s per radian. A negative range runs the time
    // backwards, hence the fabs for the constraint below.
    float range = Key(info, "steer_range", 200) / 57.295776f;
    if (std::fabs(range) < 1) range = 1;
    timePerRadian = s->GetDuration() / range;
    const float lock = steer ? steer->GetLock() : 0;
    steeringConstraint = new DAnimLayerTimeConstraint(lock * 0.5f * std::fabs(timePerRadian), nullptr);
    mixer.AddLayer(s, steeringConstraint, -1);
    steeringLayer = mixer.GetStateCount() - 1;
    flags |= STEERING;
  }

  shiftMode = IntKey(info, "shiftmode", -1);
  if (shiftMode == 0) {
    const int up = IntKey(info, "seq_up_seq", -1), down = IntKey(info, "seq_down_seq", -1);
    if (anim->GetSequence(up) && anim->GetSequence(down)) {
      shiftSequences[SHIFT_UP] = up;
      shiftSequences[1] = 0;
      shiftSequences[SHIFT_DOWN] = down;
      flags |= SHIFTING;
    }
  } else if (shiftMode == 1) {
    qwarn("CarPilotController::Init() Manual gear-mode NYI.");
  }
  shiftSpeed = Key(info, "shiftspeed_factor", 1);
  if (shiftSpeed < 0) shiftSpeed = 0.01f;
  blendSpeed = Key(info, "blendspeed_factor", 1);
  if (blendSpeed < 0) blendSpeed = 0.01f;
  return true;
}

bool CarPilotController::IsShifting() const {
  // The steering state never ends; any other state is a shift under way.
  return mixer.GetStateCount() > ((flags & STEERING) ? 1 : 0);
}

float CarPilotController::GetSteeringTime() const {
  return steeringConstraint ? steeringConstraint->GetTimeValue() : 0;
}

void CarPilotController::Update() {
  if (!model || !model->GetSkeleton()) return;
  const int now = car ? car->GetSimTime() : lastUpdate;
  float dt = 0;
  if (flags & SHIFTING) {
    const VGearBox* g = car ? car->GetGearBox() : nullptr;
    const int gear = g ? g->GetGear() : lastGear;
    // While a shift plays, lastGear stays unchanged, so a change made meanwhile is picked up
    // afterwards. Going 3, 4, 5 during one shift then plays a single upshift.
    if (gear != lastGear && !IsShifting()) {
      DAnimation* anim = model->GetAnimation();
      DAnimSequence* s = anim->GetSequence(shiftSequences[gear > lastGear ? SHIFT_UP : SHIFT_DOWN]);
      // The chain is built from its end, as each layer takes its successor: blend in, play
      // forward, play back, blend out.
      DAnimLayer* last = new DAnimLayerGotoWeight(0, blendSpeed, nullptr);
      DAnimLayer* back = new DAnimLayerPlayReversed(1, shiftSpeed, last);
      DAnimLayer* forward = new DAnimLayerPlay(1, shiftSpeed, back);
      mixer.AddLayer(s, new DAnimLayerGotoWeight(1, blendSpeed, forward), 0);
      lastGear = gear;
    }
    dt = float(now - lastUpdate) * 0.001f;
    // A clock that was set back gives no step instead of a negative one.
    if (!(dt >= 0)) dt = 0;
  }
  // The steering time is taken in this frame's update; without shift
  // sequences the mixer runs with no time passing, which only applies it.
  if (steeringConstraint && steer) steeringConstraint->SetTimeValue(steer->GetAngle() * timePerRadian);
  mixer.Update(dt);
  lastUpdate = now;
  model->GetSkeleton()->ApplyAnimation(&mixer);
  model->UpdateSkin();
}

void CarPilotController::PaintSkeleton(const DMatrix4* m) const {
  DSkeleton* s = model ? model->GetSkeleton() : nullptr;
  if (!s) return;
  s->UpdatePaintMatrices();
  const QColor color(255, 255, 0);
  s->Paint(m, &color);
}
