// VAudio: the engine's sound manager. It reads the audio settings, sets up
// the output, keeps a cache of loaded sounds shared by file name and a list
// of every producer (a playing sound instance). Main thread only.
#pragma once

class VAudioProducer;
class VAudioSample;
class VCar;

class VAudio {
 public:
  static constexpr int MAX_PRODUCER = 500;
  static constexpr int MAX_SAMPLE = 250;

  VAudio();
  ~VAudio();
  VAudio(const VAudio&) = delete;
  VAudio& operator=(const VAudio&) = delete;

  bool LoadSettings();
  bool SetupEffects();
  // The cached sample of that name (case matters), else a new one.
  VAudioSample* GetSample(const char* fileName);
  bool AddProducer(VAudioProducer* p);
  bool RemoveProducer(VAudioProducer* p);
  void DumpCache();
  void Reload();
  void SetMasterVolume(int volume);
  // Starts the producer on a car: at the car body's position with its
  // velocity, channel at full volume. Where the car is comes from the car
  // code through SetCarMotionHook; a null car, or no hook yet, plays the
  // producer unplaced.
  void PlayOnCar(VAudioProducer* p, VCar* car);
  // Fills the position (m) and velocity (m/s) of a car's body; false when
  // it has none.
  typedef bool (*CarMotionHook)(const VCar* car, float position[3], float velocity[3]);
  static void SetCarMotionHook(CarMotionHook hook);

  int GetMasterVolume() const { return masterVolume; }
  bool HasDistortion() const { return distortion; }
  bool HasFlange() const { return flange; }
  int GetFrequency() const { return frequency; }
  bool IsEnabled() const { return enable != 0; }
  int GetProducerCount() const { return producerCount; }
  int GetSampleCount() const { return sampleCount; }
  VAudioProducer* GetProducer(int i) const { return i >= 0 && i < producerCount ? producer[i] : nullptr; }
  VAudioSample* GetSampleSlot(int i) const { return i >= 0 && i < sampleCount ? sample[i] : nullptr; }

 private:
  int masterVolume = 255;
  int frequency = 0;  // Hz
  int bits = 0;
  int channels = 0;
  int enable = 0;
  bool distortion = false, flange = false;
  VAudioProducer* producer[MAX_PRODUCER] = {};
  int producerCount = 0;
  VAudioSample* sample[MAX_SAMPLE] = {};
  int sampleCount = 0;
};

// Sets the output volume (0..255) without storing it (mute on pause and
// restore).
void SetMasterVolume(int volume);
// The output volume last set (0..255).
int GetOutputVolume();
