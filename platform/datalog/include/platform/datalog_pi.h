// The PI Toolbox data-log component: the calls the data-log writer makes on
// its file creator and on the file the creator makes. Statuses are those of
// the component: negative is a failure. Times and periods are counts of
// 100 ns. On this platform no component is installed: CreatePIDataLogCreator
// answers PI_NOT_INSTALLED and gives none. Thread: the one that created the
// creator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// "Class not registered": the component is not installed.
constexpr int32_t PI_NOT_INSTALLED = int32_t(0x80040154u);

// Data type codes of a channel.
constexpr uint8_t PI_TYPE_INT = 4;
constexpr uint8_t PI_TYPE_FLOAT = 6;

// How the component shows a channel; every channel gets the same values.
struct PIChannelDisplay {
  std::string name;
  double displayMax = 2000.0;
  double displayMin = -2000.0;
  double warnMax = 1000.0;
  double warnMin = -1000.0;
  int32_t decimals = 2;
  int32_t colour = 255;
  uint8_t visible = 1;
};

class PIDataLogFile {
 public:
  virtual ~PIDataLogFile() = default;
  // date: days since 30 December 1899 (a COM date), local time.
  virtual int32_t SetOutingInformation(double date, int32_t zero, const std::string& track,
                                       const std::string& driver, const std::string& creator,
                                       const std::string& comment, const std::string& details,
                                       const std::string& car, int32_t a, int32_t b, int32_t c) = 0;
  virtual int32_t WriteIntegers(const std::string& channel, int64_t start, int64_t period, int32_t count,
                                int32_t zero, const int32_t* samples) = 0;
  virtual int32_t WriteFloats(const std::string& channel, int64_t start, int64_t period, int32_t count,
                              int32_t zero, const float* samples) = 0;
  virtual int32_t AddLapMarker(int64_t time, int32_t number) = 0;
  // A mark at a time of the outing (a split).
  virtual int32_t AddTimeMarker(int64_t time) = 0;
};

class PIDataLogCreator {
 public:
  virtual ~PIDataLogCreator() = default;
  virtual int32_t CreateChannel(const std::string& name, uint8_t dataType, int32_t quantity, int32_t flag,
                                const PIChannelDisplay& display) = 0;
  // *file is set on success.
  virtual int32_t CreateFile(const std::string& path, std::unique_ptr<PIDataLogFile>* file) = 0;
};

// Creates the component's file creator: its status, and *creator set on
// success. Here always PI_NOT_INSTALLED.
int32_t CreatePIDataLogCreator(std::unique_ptr<PIDataLogCreator>* creator);

// Now as a COM date (days since 30 December 1899, local time).
double PIDateNow();

}  // namespace platform
