// PIFile: a car's telemetry as a PI Toolbox data log. The file itself is
// written by PI Toolbox's own data-log component (outside the system, over
// the data-log layer); this class declares up to 50 channels, collects
// samples in blocks of 10 per channel and hands each full block to the
// component with its start time and sampling period. Where the component is
// not installed (always, on this platform) the constructor reports it and
// every call does nothing beyond its message. Thread: the one that steps the
// simulation (the race log samples once per step).
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <memory>

namespace platform {
class PIDataLogCreator;
class PIDataLogFile;
}  // namespace platform

class PIFile {
 public:
  static constexpr int MAX_CHANNEL = 50;
  static constexpr int BLOCK = 10;  // samples handed over per call
  enum ChannelType { FLOAT = 0, INT = 1 };

  // One declared channel; only the buffer of its type exists.
  struct Channel {
    qstring name;
    int type = FLOAT;
    bool isFloat = true;
    float floats[BLOCK] = {};
    int32_t ints[BLOCK] = {};
    int count = 0;
    int firstMs = 0;  // time of the block's first sample, ms
  };

  // Makes the component's file creator (status, creator out); the data-log
  // layer's by default, a recording stand-in in tests.
  using CreatorFactory = int32_t (*)(std::unique_ptr<platform::PIDataLogCreator>* creator);

  explicit PIFile(const char* path_, CreatorFactory factory = nullptr);
  ~PIFile();
  PIFile(const PIFile&) = delete;
  PIFile& operator=(const PIFile&) = delete;

  bool HasComponent() const { return creator != nullptr; }
  void SetTrack(const char* t) { track = t; }
  void SetDriver(const char* t) { driver = t; }
  void SetCar(const char* t) { car = t; }
  void SetDetails(const char* t) { details = t; }
  // Samples per second, at least 1.
  bool SetSampleRate(float rate);

  bool CreateFile();
  // type FLOAT or INT; description names the channel on screen (the name
  // when none).
  Channel* CreateChannel(const char* name, int type, const char* description, int quantity, int flag);
  int GetChannelCount() const { return channelCount; }
  bool WriteBuffered(Channel* ch, float value, int timeMs);
  bool WriteBuffered(Channel* ch, int value, int timeMs);
  // count samples starting at timeMs, one sampling period apart.
  bool Write(Channel* ch, const float* values, int count, int timeMs);
  bool Write(Channel* ch, const int32_t* values, int count, int timeMs);
  bool AddLapMarker(int timeMs, int number);
  bool AddTimeMarker(int timeMs);

 private:
  int64_t Period() const;
  bool Flush(Channel* ch);
  static bool Written(int32_t status, const char* kind, const Channel* ch);

  qstring path;
  qstring track = "YourTrack";
  qstring driver = "The Driver";
  qstring car = "YourCar";
  qstring details = "The details";
  float sampleRate = 10;  // samples per second
  std::unique_ptr<platform::PIDataLogCreator> creator;
  std::unique_ptr<platform::PIDataLogFile> file;
  std::unique_ptr<Channel> channels[MAX_CHANNEL];
  int channelCount = 0;
};
