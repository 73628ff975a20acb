// VAudioset: a named group of up to ten producers driven together by one
// value (typically a car's engine speed). Each producer fades in and out over
// its own value range (its envelope, "audio.<name>.smp<i>.*"); all share the
// set's loudness and pitch rule. A car makes its sets from its car file, the
// manager its surface and rain sets from the main settings. The owner feeds
// the value and the target loudness and calls Update once per frame, which
// places the sounds at the owner car's body; a set without an owner car stays
// silent.
//
// Volumes 0..1; the value is in the unit of the producers' envelopes.
// Main thread only (it drives audio channels).
#pragma once

#include <tessel/qstring.h>

class QInfo;
class VAudioProducer;
class VSceneCar;

class VAudioset {
 public:
  static constexpr int MAX_PRODUCERS = 10;
  // ENVELOPED: looping producers faded by their envelopes and pitched by the
  // value; without it the producers only follow the car at the set's volume.
  // IN_CAR: the channels play 2-D while the scene views the owner from its
  // own cameras, else 3-D.
  enum : int { ENVELOPED = 0x1, IN_CAR = 0x2 };
  enum PitchMode { PITCH_FROM_VALUE = 0, PITCH_NATURAL = 1 };
  // The producers' channels spread over this angle (degrees).
  static constexpr float SPREAD = 90.0f;

  // owner: the car the sounds follow (not owned; may be null).
  VAudioset(VSceneCar* owner_, const char* name_);
  ~VAudioset();
  VAudioset(const VAudioset&) = delete;
  VAudioset& operator=(const VAudioset&) = delete;

  // Reads "audio.<name>.*" of info: volume, pitch_scale, pitch_offset and the
  // samples smp0..smp9 (the first missing one ends the list). A car set looks
  // its samples up in carFolder, then data/audio; other sets (carFolder
  // null) in data/audio only. Always true.
  bool Load(QInfo* info, const char* carFolder = nullptr);
  // Appends a producer (owned); false with a warning when the set is full.
  bool AddProducer(VAudioProducer* p);

  void SetValue(float v) { value = v; }
  // Smooths towards a target loudness (0..1) with the set's smoothing weight.
  void SetVolume(float target);
  // Once per frame: the channels follow the owner car (see the class note).
  void Update();
  // The first producer's volume field becomes v x 255.
  void SetFirstVolume(float v);

  void SetOwner(VSceneCar* car) { owner = car; }
  VSceneCar* GetOwner() const { return owner; }
  const char* GetName() const { return name.cstr(); }
  int GetFlags() const { return flags; }
  void SetFlags(int f) { flags = f; }
  int GetPitchMode() const { return pitchMode; }
  void SetPitchMode(int m) { pitchMode = m; }
  float GetSmoothing() const { return smoothing; }
  void SetSmoothing(float s) { smoothing = s; }
  float GetValue() const { return value; }
  float GetLoudness() const { return loudness; }
  float GetSetVolume() const { return volume; }
  float GetPitchScale() const { return pitchScale; }
  float GetPitchOffset() const { return pitchOffset; }
  int GetProducerCount() const { return producerCount; }
  VAudioProducer* GetProducer(int i) const { return i >= 0 && i < producerCount ? producers[i] : nullptr; }

 private:
  VSceneCar* owner = nullptr;
  VAudioProducer* producers[MAX_PRODUCERS] = {};
  int producerCount = 0;
  qstring name;
  int flags = ENVELOPED;
  float volume = 1.0f;         // the set's own "volume" key
  float loudness = 0;          // smoothed loudness in use
  float loudnessSmoothed = 0;  // kept for the next smoothing step
  float smoothing = 0.0001f;   // weight of a new target (0.1 once loaded)
  int pitchMode = PITCH_FROM_VALUE;
  float value = 0;
  float pitchScale = 1.0f;
  float pitchOffset = 0;
};
