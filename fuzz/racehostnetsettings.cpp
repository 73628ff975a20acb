// Fuzz target: the race settings a hosting race host hands the machines
// that join its network race ("racehost race track=NAME laps=N ..."), as a
// joining machine reads them from the session's command line, the
// HOST:PORT of --join, and the reason a host gives when it refuses a
// joining machine's car, as that machine shows it.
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
  // What is shown of a refusal is printable ASCII, at most 255 characters
  // of the host's words.
  const std::string shown = RaceHostRefusalText("host:1", line.c_str());
  const std::string prefix = "can't join the race on host:1: the host ";
  if (shown.compare(0, prefix.size(), prefix) != 0 || shown.size() > prefix.size() + 255 + 8)
    __builtin_trap();
  for (char c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
  return 0;
}
