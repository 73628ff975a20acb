// PRunList: the run analysis's runs, up to 10, used in order and never
// removed. Main thread.
#pragma once

#include <memory>

class PLiveSource;
class PRun;

class PRunList {
 public:
  static constexpr int MAX_RUN = 10;
  // Opens the live source of a port (the telemetry receiver, above this
  // library); none when the port cannot be opened.
  using LiveSourceFactory = std::unique_ptr<PLiveSource> (*)(int port);

  PRunList();
  ~PRunList();
  PRunList(const PRunList&) = delete;
  PRunList& operator=(const PRunList&) = delete;

  int GetCount() const { return count; }
  PRun* GetRun(int i) const { return i >= 0 && i < count ? runs[i].get() : nullptr; }
  PRun* AddRun(const char* name);
  // A run loaded from a .vtd file (no signals when the file cannot be read).
  PRun* AddRunFromFile(const char* path);
  // A run of the 13 standard signals, 360,000 samples each (an hour at
  // 0.1 s), filled from the live source the factory opens on port.
  PRun* AddLiveRun(const char* name, int port, LiveSourceFactory factory);
  PRun* FindByLivePort(int port) const;
  PRun* GetSelected() const;

 private:
  std::unique_ptr<PRun> runs[MAX_RUN];
  int count = 0;
};
