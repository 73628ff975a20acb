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

  // A new out/<kind>-<date>-<time> in the working folder (another one for
  // a second race in the same second).
  static std::string NewOutFolder(const char* kind = "race");
  // The output folder: the one asked for, else a new one of the kind;
  // made when missing. False (reported) when it could not be made.
  static bool MakeOutFolder(const std::string& asked, const char* kind, std::filesystem::path* out);
  // The time as m:ss.mmm ("-" for none).
  static std::string LapText(int ms);
  // The output folder as the race host's last lines name it (absolute,
  // while the working folder exists); empty, with a line on stderr, when
  // the folder is gone (removed while the race ran: its files could not be
  // written).
  static std::string FolderAtEnd(const std::filesystem::path& out);
  // The text into the file; false when it could not be written whole.
  static bool WriteText(const std::filesystem::path& path, const std::string& text);
  // The race's own settings file (racehost.ini of the output folder) over
  // the installation's vorta.ini (which answers every key not set there),
  // made the manager's main settings: what the race host sets for this
  // race never changes the user's file. The picture's size is in the file
  // itself: the manager reads the resolution while it opens its settings,
  // before any setting is changed.
  static void StartSettings(const std::filesystem::path& path, int width, int height,
                            const std::string& settings);

  // The text as a file of the output folder (listed).
  void WriteFile(const char* name, const std::string& text);
  // The results of the race (finishing order, every lap) into results.txt;
  // the cars of `retired` (scene indices: their machines are gone) marked
  // so; false (reported) when the file could not be written whole.
  bool WriteResults(RaceHost& host, int laps, const std::vector<int>& retired = {});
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
