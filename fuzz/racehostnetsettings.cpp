// Fuzz target: the race settings a hosting race host hands the machines
// that join its network race ("racehost race track=NAME laps=N ..."), as a
// joining machine reads them from the session's command line, and the
// HOST:PORT of --join.
//
// Input: the line (cut at the first NUL).
#include <racehost/racehostrace.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  RaceHostNetSettings settings;
  std::string error;
  if (ParseRaceHostNetSettings(line.c_str(), &settings, &error)) {
    // What is read is a folder's name and values in their ranges.
    if (settings.track.empty() || settings.track.find('/') != std::string::npos) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  std::string host;
  int port = 0;
  if (ParseRaceHostAddress(line.c_str(), &host, &port) && (port < 1 || port > 65535 || host.empty()))
    __builtin_trap();
  return 0;
}
