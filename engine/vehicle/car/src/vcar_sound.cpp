// VCar: the sound sets' set-up from the car file and the per-frame values
// and volumes (VCarSounds).
#include <engine/session/vaudio.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudioset.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarsounds.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>
#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qsamplechannel.h>

#include <cmath>
#include <cstdio>

namespace {

// Turns the car's state into sound in two stages that must run in order. UpdateSound derives
// values and volumes from torque, speed, controls and wheel contact and leaves them in the sounds
// state; UpdateAudioSets then pushes that state to the audio objects. Before either, LoadSoundKeys
// counts the samples the car file names and, only if the manager has audio, builds the objects, so
// the first stage works without audio too. One-shot events cross between the stages as running
// counters (plays, backfires), each compared with the count last heard.
const char* const kSetNames[VCarSounds::SETS] = {
    "accelerate_out", "decelerate_out", "accelerate_in", "decelerate_in", "reverse_in", "reverse_out",
    "throttle_on",    "throttle_off",   "skid",          "wind",          "collide",    "brake_squeal",
    "bumpstop",       "horn",           "gearwhine",     "gearwhine_off", "brake"};

float Clamp01(float v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Where a car is for the sounds played on it.
bool CarMotion(const VCar* car, float position[3], float velocity[3]) {
  // A false return leaves both arrays unwritten. Besides PlaceOn, the audio calls this through the
  // hook set in LoadSoundKeys.
  if (!car) return false;
  const DVector3& p = car->position;
  const DVector3& v = car->velocity;
  position[0] = p.x, position[1] = p.y, position[2] = p.z;
  velocity[0] = v.x, velocity[1] = v.y, velocity[2] = v.z;
  return true;
}

void PlaceOn(VAudioProducer* p, const VCar* car, bool placed3D) {
  QSampleChannel* ch = p->GetChannel();
  if (!ch) return;
  if (!placed3D) {
    ch->Make2D();
    return;
  }
  float position[3], velocity[3];
  // The result can be ignored because UpdateAudioSets passes its own car; a null car would leave
  // both arrays uninitialised.
  CarMotion(car, position, velocity);
  ch->Make3D();
  ch->Set3DAttributes(position, velocity);
}

}  // namespace

// An index outside the table gives an empty string, not null.
const char* VCarSounds::SetName(int set) {
  return set >= 0 && set < SETS ? kSetNames[set] : "";
}

// May run again for the same car: old sets are deleted and old single producers destroyed before
// new ones are stored.
void VCar::LoadSoundKeys() {
  // Has to come before the set loop, which hands these flags to each new set.
  for (int s : {VCarSounds::THROTTLE_ON, VCarSounds::THROTTLE_OFF, VCarSounds::COLLIDE, VCarSounds::BUMPSTOP})
    sounds.sets[s].flags &= ~VCarSounds::VALUE_DRIVEN;
  // A set holds as many producers as its tree under "audio" names samples,
  // numbered without gaps (audio.<set>.smp<i>.sample); with the manager's
  // audio the sets are made and load them.
  char path[64];
  VAudio* audio = vmgr ? vmgr->GetAudio() : nullptr;
  for (int s = 0; s < VCarSounds::SETS; s++) {
    int n = 0;
    for (int p = 0; p < VAudioset::MAX_PRODUCERS; p++) {
      std::snprintf(path, sizeof(path), "audio.%s.smp%d.sample", kSetNames[s], p);
      // The first gap ends the count: smp0, smp1 and smp3 give 2.
      if (!carFile->PathExists(path)) break;
      n++;
    }
    // This count from the keys stands when there is no audio; otherwise the set's own count
    // replaces it below. UpdateSound reads it to choose between sets.
    sounds.sets[s].producers = n;
    delete soundSets[s];
    soundSets[s] = nullptr;
    if (!audio) continue;
    auto* set = new VAudioset(this, kSetNames[s]);
    set->SetFlags(int(sounds.sets[s].flags & (VCarSounds::VALUE_DRIVEN | VCarSounds::IN_CAR)));
    set->SetPitchMode(sounds.sets[s].pitchMode);
    set->Load(carFile, carFolder.cstr());
    // The brake set follows its volume at once.
    if (sounds.sets[s].smoothing >= 1) set->SetSmoothing(sounds.sets[s].smoothing);
    sounds.sets[s].producers = set->GetProducerCount();
    soundSets[s] = set;
  }
  // Backfires counted before this load are taken as heard, so the new throttle-off set does not
  // start with an old one.
  backfiresHeard = backfires;
  if (!carFile->IsTree("audio") && carFile->PathExists("engine.sample")) {
    qwarn("car %s has deprecated engine.sample chunk; use audio.engine.* instead", carName.cstr());
    sounds.sets[VCarSounds::ACCELERATE_OUT].producers++;
  }
  // The single producers: made when their key names a sample (shift miss and
  // starter always); loaded when the sample is found in the car folder or
  // in data/audio.
  struct Single {
    int producer;
    const char* key;
    // Tried only when key yields an empty name.
    const char* fallbackKey;
    // A file name used as it stands; key is then not read and may be null.
    const char* fixed;
  };
  const Single singles[] = {
      {VCarSounds::P_SKID, "audio.skid.sample", "car.skid.sample", nullptr},
      {VCarSounds::P_SKID2, "audio.skid.sample2", nullptr, nullptr},
      {VCarSounds::P_HORN, "audio.horn.sample", nullptr, nullptr},
      {VCarSounds::P_INDICATOR, "audio.indicator.sample", nullptr, nullptr},
      {VCarSounds::P_SHIFT_IN, "audio.shiftin.sample", nullptr, nullptr},
      {VCarSounds::P_SHIFT_OUT, "audio.shiftout.sample", nullptr, nullptr},
      {VCarSounds::P_SHIFT_MISS, nullptr, nullptr, "shift_miss.wav"},
      {VCarSounds::P_STARTER, nullptr, nullptr, "starter.wav"},
  };
  // The loop below skips entries without a sample and overwrites the other slots, so old producers
  // must go first or they would leak or stay in use.
  DestroySingleProducers();
  if (audio) VAudio::SetCarMotionHook(CarMotion);
  for (const Single& s : singles) {
    qstring file;
    if (s.fixed) {
      file = s.fixed;
    } else {
      carFile->GetString(s.key, file, "");
      if (file.IsEmpty() && s.fallbackKey) carFile->GetString(s.fallbackKey, file, "");
    }
    VCarSounds::ProducerState& p = sounds.producers[s.producer];
    p = VCarSounds::ProducerState();
    // Reset together with the state's own play counter. If only one went back to zero, the next
    // UpdateAudioSets would see a difference and start a one-shot nobody asked for.
    playsHeard[s.producer] = 0;
    if (file.IsEmpty()) continue;
    p.present = true;
    const qstring path = FindDataFile(file.cstr(), carFolder.cstr(), "data/audio");
    p.loaded = QFileExists(path.cstr());
    if (!audio) continue;
    auto* producer = new VAudioProducer(path.cstr());
    singleProducers[s.producer] = producer;
    if (!p.loaded) continue;
    switch (s.producer) {
      case VCarSounds::P_SKID:
      case VCarSounds::P_SKID2:
      case VCarSounds::P_HORN:
      case VCarSounds::P_INDICATOR:
        // Heard through their volume from the frame's update.
        producer->Play();
        producer->SetVolume(0);
        break;
      default:
        // One-shots: the gearbox and the engine play them.
        producer->SetLoop(false);
        break;
    }
  }
}

// Slots are nulled through the reference, so a second call does nothing and UpdateAudioSets skips
// them.
void VCar::DestroySingleProducers() {
  for (VAudioProducer*& p : singleProducers) {
    if (!p) continue;
    p->Destroy();
    delete p;
    p = nullptr;
  }
}

// Engine and gearbox are read unchecked, so both must exist.
void VCar::UpdateSound() {
  const bool hidden = (flags & FLAG_HIDDEN) != 0;
  // Mute factor of a hidden car: a volume multiplied by it falls to 0 while the set's value keeps
  // following the car.
  const float M = hidden ? 0.0f : 1.0f;
  const float T = engine->GetTorque();
  // Radians per second to revolutions per minute: 628.3 / 6.2831853 * 60 is about 6000.
  const float rpm = engine->GetRotationalVelocity() / 6.2831853f * 60;
  const float v = speed;
  const float throttle = controls.value[VCarControls::THROTTLE];
  const float brake = controls.value[VCarControls::BRAKES];
  const VScene* scene = links.scene;
  // True for any camera of this car, and it implies a scene, which the next line relies on. It
  // decides the 2-D skids and the surface sounds, while inCar only picks the interior engine sets.
  const bool viewed = scene && scene->GetCamMode() == VScene::CAM_MODE_CAR && scene->GetFocusCar() == this;
  const bool inCar = viewed && scene->IsInOwnCarCamera(this);
  bool accelerating = T > 0;
  VCarSounds::SetState* set = sounds.sets;

  int on = inCar ? VCarSounds::ACCELERATE_IN : VCarSounds::ACCELERATE_OUT;
  int off = inCar ? VCarSounds::DECELERATE_IN : VCarSounds::DECELERATE_OUT;
  const bool offPresent = set[off].producers > 0;
  // When the set for the current direction has no samples, the outside pair is used and the engine
  // counts as accelerating, which also steers the gear whine below. Coasting in the cockpit
  // without decelerate_in samples therefore gives accelerate_out and the normal whine.
  if ((accelerating && set[on].producers == 0) || (!accelerating && set[off].producers == 0)) {
    on = VCarSounds::ACCELERATE_OUT;
    off = VCarSounds::DECELERATE_OUT;
    accelerating = true;
  }
  // With a decelerate set the two cross-fade on throttle above idle: throttle 0.4 and idle 0.1
  // give 0.6 on and 0.4 off. Without one the loudness follows torque from a floor of 0.65: a
  // torque of 100 gives 0.9.
  float K = offPresent ? 2 * (throttle - engine->GetIdleThrottle(rpm)) : std::fabs(T) / 400 + 0.65f;
  if (offPresent) K = Clamp01(K);
  if (MainInt("dev.no_local_car_sound", 0) && !(flags & FLAG_NETWORK)) K = 0;
  if (set[VCarSounds::BRAKE].producers > 0) {
    set[VCarSounds::BRAKE].volume = brake * v;
    set[VCarSounds::BRAKE].value = 44100;
  }
  // Needed for the torque formula, which passes 1 above a torque of 140.
  K = Clamp01(K);
  const float offVolume = (offPresent ? 1 - K : K) * M;
  K *= M;
  if (on == VCarSounds::ACCELERATE_IN) {
    // The other view's pair is silenced each frame, or it would go on sounding after a camera
    // change.
    set[VCarSounds::ACCELERATE_OUT].volume = set[VCarSounds::DECELERATE_OUT].volume = 0;
    set[VCarSounds::ACCELERATE_IN].volume = K;
    if (set[VCarSounds::DECELERATE_IN].producers > 0) set[VCarSounds::DECELERATE_IN].volume = offVolume;
  } else {
    set[VCarSounds::ACCELERATE_IN].volume = set[VCarSounds::DECELERATE_IN].volume = 0;
    set[VCarSounds::ACCELERATE_OUT].volume = K;
    set[VCarSounds::DECELERATE_OUT].volume = offVolume;
  }
  // All four engine sets get the engine speed, the silent ones too, so a set that fades in is
  // already at the right value.
  for (int s = 0; s < 4; s++) set[s].value = rpm + engine->GetJitter();

  set[VCarSounds::WIND].value = v;
  set[VCarSounds::WIND].volume = v * 0.01f * M;

  // Torque 200 gives 0.65, and the cap is reached at 340. Below speed 5 the whine fades out
  // linearly, to nothing at standstill.
  float W = std::fabs(T) * 0.0025f + 0.15f;
  if (W > 1) W = 1;
  if (v < 5) W = v * 0.2f * W;
  W = Clamp01(W) * M;
  set[VCarSounds::GEARWHINE].value = set[VCarSounds::GEARWHINE_OFF].value = gearbox->GetRotationalVelocity();
  if (set[VCarSounds::GEARWHINE_OFF].producers > 0) {
    set[VCarSounds::GEARWHINE].volume = accelerating ? W : 0;
    set[VCarSounds::GEARWHINE_OFF].volume = accelerating ? 0 : W;
  } else {
    set[VCarSounds::GEARWHINE].volume = W;
  }

  // A wheel's skid level: its slip speed over 10 m/s (at most 1) while the
  // tyre touches the ground; the second level is its longitudinal skid
  // intensity (wheel spin and locked brakes) of the wheel's skid
  // presentation.
  float S1 = 0, S2 = 0;
  for (int i = 0; i < wheelCount; i++)
    if (wheels[i]->contact) {
      S1 += wheels[i]->slipSpeed > 10 ? 1.0f : std::fabs(wheels[i]->slipSpeed) * 0.1f;
      S2 += std::fabs(wheels[i]->skidLongitudinal);
    }
  VCarSounds::ProducerState* p = sounds.producers;
  if (p[VCarSounds::P_SKID].present) {
    if (p[VCarSounds::P_SKID2].present) {
      p[VCarSounds::P_SKID2].volume = S2 * 0.5f * M;
      p[VCarSounds::P_SKID2].placed3D = !viewed;
    }
    // S1 is a sum over the wheels: four touching wheels slipping at 5 m/s give 2, hence volume 1.
    p[VCarSounds::P_SKID].volume = S1 * 0.5f * M;
    p[VCarSounds::P_SKID].placed3D = !viewed;
  } else if (wheelCount > 0) {
    // In the set variant the skid level drives the value and the volume stays at 1, so muting has
    // to act through the value.
    float value = (S1 + S2) * 0.5f * M;
    set[VCarSounds::SKID].value = value < 0 ? 0 : value > 10 ? 10 : value;
    set[VCarSounds::SKID].volume = 1;
  }
  const bool horn = controls.value[VCarControls::HORN] != 0;
  p[VCarSounds::P_HORN].volume = horn ? M : 0;
  p[VCarSounds::P_HORN].placed3D = horn;
  const bool indicator = controls.value[VCarControls::INDICATOR_LEFT] != 0 ||
                         controls.value[VCarControls::INDICATOR_RIGHT] != 0 ||
                         controls.value[VCarControls::HAZARD_LIGHTS] != 0;
  p[VCarSounds::P_INDICATOR].volume = indicator ? M : 0;
  p[VCarSounds::P_INDICATOR].placed3D = indicator;
  p[VCarSounds::P_SHIFT_IN].placed3D = p[VCarSounds::P_SHIFT_OUT].placed3D = true;

  // Surface sounds for the viewed car.
  sounds.surfaceOwner = viewed;
  for (float& sv : sounds.surfaceVolume) sv = 0;
  if (viewed && wheelCount > 0) {
    // A wheel with a known surface type counts even without contact; one in contact but without a
    // surface counts as type 0; a type beyond the table counts nowhere.
    int count[VCarSounds::SURFACE_TYPES] = {};
    for (int i = 0; i < wheelCount; i++) {
      const VSurfaceType* st = wheels[i]->surface.surface;
      if (st && st->type < VCarSounds::SURFACE_TYPES)
        count[st->type]++;
      else if (!st && wheels[i]->contact)
        count[0]++;
    }
    for (int k = 0; k < VCarSounds::SURFACE_TYPES; k++) {
      // The share of wheels on this surface: 3 of 4 give 0.75, and at speed 2.5 the low-speed fade
      // halves that to 0.375.
      float vol = float(count[k]) / float(wheelCount);
      if (v < 5) vol *= v * 0.2f;
      sounds.surfaceVolume[k] = vol * M;
    }
    sounds.surfaceValue = v;
  }

  // Backfire: armed by the throttle past 0.2, fired once on its release.
  if (!hidden) {
    if (throttle < 0.2f && backfireArmed) {
      if (rpm > float(backfireMinRPM) && rpm < float(backfireMaxRPM)) {
        backfires++;
        FireBackfire();
        if (!(flags & FLAG_NETWORK)) set[VCarSounds::THROTTLE_OFF].flags &= ~VCarSounds::VALUE_DRIVEN;
      }
      // Disarmed even when the engine speed was out of range, so a release gets one chance and the
      // throttle must pass 0.2 again. At exactly 0.2 nothing changes.
      backfireArmed = false;
    } else if (throttle > 0.2f) {
      backfireArmed = true;
    }
  }
}

void VCar::UpdateAudioSets() {
  for (int s = 0; s < VCarSounds::SETS; s++) {
    VAudioset* set = soundSets[s];
    if (!set) continue;
    const VCarSounds::SetState& st = sounds.sets[s];
    // Passed on every frame because UpdateSound can clear a flag when a backfire fires.
    set->SetFlags(int(st.flags & (VCarSounds::VALUE_DRIVEN | VCarSounds::IN_CAR)));
    set->SetPitchMode(st.pitchMode);
    set->SetValue(st.value);
    set->SetVolume(st.volume);
    set->Update();
  }
  // A backfire is heard once: the throttle-off set's first sample, not looping.
  if (backfires != backfiresHeard) {
    // Taken as heard even if nothing can play it, so it does not sound late. Several backfires
    // between two calls give one play.
    backfiresHeard = backfires;
    VAudioProducer* p =
        soundSets[VCarSounds::THROTTLE_OFF] ? soundSets[VCarSounds::THROTTLE_OFF]->GetProducer(0) : nullptr;
    if (p && !(flags & FLAG_NETWORK)) {
      p->SetLoop(false);
      p->Play();
    }
  }
  // The single producers: the looping ones at the volume the car decided,
  // the one-shots the gearbox and the engine asked for since the last frame
  // started at the car; every one placed at the car (or 2-D for the viewed
  // car's own skids).
  VAudio* audio = vmgr ? vmgr->GetAudio() : nullptr;
  for (int i = 0; i < VCarSounds::PRODUCERS; i++) {
    VAudioProducer* p = singleProducers[i];
    const VCarSounds::ProducerState& st = sounds.producers[i];
    const bool asked = st.plays != playsHeard[i];
    // Updated before the null check, so requests for a missing producer do not pile up; several
    // requests since the last call start the sound once.
    playsHeard[i] = st.plays;
    if (!p) continue;
    const bool looping = i == VCarSounds::P_SKID || i == VCarSounds::P_SKID2 || i == VCarSounds::P_HORN ||
                         i == VCarSounds::P_INDICATOR;
    if (looping) {
      p->SetVolume(st.volume);
    } else if (asked && audio) {
      audio->PlayOnCar(p, this);
    }
    PlaceOn(p, this, st.placed3D || !looping);
  }
  // The surface sets belong to the manager and are shared by the cars, so only the viewed car
  // writes them, claiming ownership each frame.
  if (!sounds.surfaceOwner || !vmgr) return;
  for (int k = 0; k < VCarSounds::SURFACE_TYPES; k++) {
    VAudioset* set = vmgr->GetSurfaceSoundSet(k);
    if (!set) continue;
    set->SetOwner(this);
    set->SetVolume(sounds.surfaceVolume[k]);
    set->SetValue(sounds.surfaceValue);
  }
}
