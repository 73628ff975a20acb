// VQuickLog: lets engine code dump any named value into a text file of its
// own with one call: "data/dump/ql_<name>.log", one "%f" value per line, up
// to 20 names at a time. The engine manager owns one and closes every file
// at shut-down.
//
// A name is a plain file name part (QIsPlainName) of at most 40 characters, so each name has exactly one
// file and stays inside data/dump.
//
// Any thread; calls are serialised.
#pragma once

#include <tessel/qmutex.h>

#include <cstdio>

class QFile;

class VQuickLog {
 public:
  static constexpr int MAX_LOGS = 20;
  static constexpr int MAX_NAME = 40;

  VQuickLog();
  ~VQuickLog();
  VQuickLog(const VQuickLog&) = delete;
  VQuickLog& operator=(const VQuickLog&) = delete;

  // The slot logging that name, or -1.
  int Find(const char* name);
  // Opens a new file for the name: its slot, or -1 (no slot left, a name
  // that is not plain, or the file cannot be made; each reported).
  int Create(const char* name);
  // Appends "value\n" to the name's file, creating it when needed.
  void AddFloat(const char* name, float value);
  // Not supported: only reports.
  void AddFloat(int slot);
  // Closes every file.
  void CloseAll();

 private:
  int FindLocked(const char* name) const;
  int CreateLocked(const char* name);

  struct Slot {
    QFile* file = nullptr;
    char name[MAX_NAME + 1] = {};
  };
  QMutex lock;
  Slot slots[MAX_LOGS];
};
