// The race's records in its output folder: the folder itself, the results
// (results.txt), the replay (race.rpl) and copies of the files the engine
// keeps elsewhere (the lap log, the last-race summary, the track's lap
// records and ghosts). Each file written is added to the list the race host
// prints at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class RaceHost;

class RaceHostRecords {
 public:
  RaceHostRecords(std::filesystem::path out, std::vector<std::string>* written)
      : out(std::move(out)), written(written) {}

  // A new out/race-<date>-<time> in the working folder (another one for a
  // second race in the same second).
  static std::string NewOutFolder();
  // The time as m:ss.mmm ("-" for none).
  static std::string LapText(int ms);
  // The text into the file; false when it could not be written whole.
  static bool WriteText(const std::filesystem::path& path, const std::string& text);

  // The text as a file of the output folder (listed).
  void WriteFile(const char* name, const std::string& text);
  // The results of the race (finishing order, every lap) into results.txt.
  void WriteResults(RaceHost& host, int laps);
  // The live replay into race.rpl, when the settings keep one.
  void SaveReplay(RaceHost& host);
  // The lap log, the last-race summary and the track's lap records and
  // ghosts copied in.
  void CopyEngineRecords(const std::string& track);

 private:
  // A file copied into the output folder (when it was written).
  void Copy(const std::filesystem::path& from);

  std::filesystem::path out;
  std::vector<std::string>* written;
};
