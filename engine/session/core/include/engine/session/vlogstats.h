// VLogStats: the event statistics log, data/dump/vorta_dexro.txt. One text
// line per step of a race event: the event and each session starting and
// ending, every car that joins, every lap and pit stop. Each line starts
// with the real time since the run's first line ("m:ss:mmm"), then a comma
// and the record. The first line of a run truncates the file; every line
// opens and closes it, so the file is complete after each line.
//
// Names are written as given except that a comma, a line break or another
// control character becomes '_', so that a name (a network peer's driver
// or car) can neither split its own record nor start a new one.
//
// Thread: the main thread. A lap or pit stop reported by another thread
// (the physics worker when threaded) is queued and written by the next
// Flush on the main thread.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QTimer;

class VLogStats {
 public:
  static constexpr const char* FILE_NAME = "data/dump/vorta_dexro.txt";

  VLogStats();
  ~VLogStats();
  VLogStats(const VLogStats&) = delete;
  VLogStats& operator=(const VLogStats&) = delete;

  // The first open of the run names the file, restarts the stopwatch and
  // truncates; later opens append. False (warning) when the file cannot be
  // opened.
  bool Open();
  // One line: the elapsed time, a comma, the text and a line break.
  void WriteLine(const char* text);

  void EventStart(const char* server, const char* track, const char* type, int number);
  void SessionStart(const char* session, int n1, int n2);
  void Join(const char* driver, const char* team, const char* car, const char* country);
  // Lap times in ms.
  void Lap(const char* driver, int lapMs, int secondMs, int lapCount);
  void PitStop();
  // Repeat the open session's (event's) values and close it; nothing when
  // none is open.
  void SessionEnd();
  void EventEnd();
  // Writes the lines other threads queued (main thread, once per frame).
  void Flush();

  bool IsEventOpen() const { return eventOpen; }
  bool IsSessionOpen() const { return sessionOpen; }
  const char* GetFileName() const { return fileName.cstr() ? fileName.cstr() : ""; }

  // "m:ss:mmm" of a time in ms (negative times as 0).
  static std::string FormatTime(int ms);
  // The calendar clock of the event start's date and time (null: the
  // system's).
  static void SetCalendarClock(time_t (*clock)());

 private:
  void Record(const std::string& text);
  static std::string Clean(const char* s);

  qstring fileName;
  std::FILE* fp = nullptr;
  QTimer* timer;
  qstring eventServer, eventTrack, eventType;
  int eventNumber = 0;
  bool eventOpen = false;
  qstring sessionType;
  int sessionN1 = 0, sessionN2 = 0;
  bool sessionOpen = false;
  std::thread::id mainThread;
  std::mutex pendingLock;
  std::vector<std::string> pending;
};
