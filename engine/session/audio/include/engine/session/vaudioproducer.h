// VAudioProducer: one channel playing one cached sample with its own volume
// envelope and pitch rule. Created by cars, audio sets, the track and the
// manager; its owner calls Destroy before deleting it. Main thread only.
#pragma once

class QInfo;
class QSampleChannel;
class VAudioSample;

class VAudioProducer {
 public:
  explicit VAudioProducer(const char* fileName);
  ~VAudioProducer();
  VAudioProducer(const VAudioProducer&) = delete;
  VAudioProducer& operator=(const VAudioProducer&) = delete;

  bool Load(QInfo* info, const char* prefix);
  // The envelope at value x: the volume to play at and a factor (0 silent).
  void GetVolume(float x, float* volume, float* factor) const;
  // A loop that lost its voice to another sound starts again here once v
  // is above 0 and a voice is spare for it.
  void SetVolume(float v);
  // The pitch for value f (in the units of the envelope).
  void SetFrequency(float f);
  // The frequency SetFrequency would give (Hz).
  int GetFrequencyFor(float f) const;
  void Play();
  void SetLoop(bool loop);
  void Destroy();

  VAudioSample* GetSample() const { return sample; }
  QSampleChannel* GetChannel() const { return channel; }
  float volume = 1.0f, min = 0, max = 1.0f, attack = 0, decay = 0, natural = 0;

 private:
  VAudioSample* sample = nullptr;
  QSampleChannel* channel = nullptr;
  bool loopPlayed = false;  // the last Play started a loop
};
