// PRun: one run of the run analysis: a signal set loaded from a .vtd file,
// or filled live from a telemetry output's datagrams. Main thread.
#pragma once

#include <tessel/qstring.h>

#include <memory>

class PLiveSource;
class PSignals;

class PRun {
 public:
  enum Flags { SELECTED = 1, LIVE = 2 };  // LIVE: filled from datagrams, not a file

  explicit PRun(const char* name_);
  ~PRun();
  PRun(const PRun&) = delete;
  PRun& operator=(const PRun&) = delete;

  int flags = 0;
  const char* GetName() const { return name.cstr(); }
  PSignals* GetSignals() const { return signals.get(); }
  // Replaces the set (owned).
  void SetSignals(std::unique_ptr<PSignals> set);
  PLiveSource* GetLiveSource() const { return live.get(); }
  void SetLiveSource(std::unique_ptr<PLiveSource> source);
  // Time (s) of the last live datagram taken; 0 before one.
  float GetLiveTime() const { return liveTime; }
  // Takes every datagram waiting at the live source (a frame never lags
  // behind the sender), holding each into the signals up to its time. True
  // when at least one was taken.
  bool UpdateLive();

 private:
  qstring name;
  std::unique_ptr<PSignals> signals;
  std::unique_ptr<PLiveSource> live;
  float liveTime = 0;
};
