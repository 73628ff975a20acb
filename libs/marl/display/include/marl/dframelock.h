// DFrameLock: how buffer swaps are timed: the swap interval (vertical sync)
// and, on cards that offer it, hardware frame lock and swap groups with
// barriers, so that several displays or machines swap together. The entry
// points come from the window layer's swap control; any may be absent (on
// Linux all but the interval are), and then the not-present paths run.
//
// Main thread with the GL context current.
#pragma once

#include <platform/window.h>

#include <cstdint>

class DFrameLock {
 public:
  enum Flags {
    FORCED = 1,   // frame lock counts as enabled without the hardware
    ENABLED = 2,  // frame lock is on
  };

  // Entry points from control (tests), else from the window layer.
  explicit DFrameLock(const platform::SwapControl* control = nullptr);

  void SetSwapInterval(int n);
  int GetSwapInterval() const;
  bool EnableFrameLock();
  bool DisableFrameLock();
  bool IsFrameLockEnabled() const;
  bool IsMaster() const;
  bool JoinSwapGroup(int group, int barrier);

  void SetForced(bool on) {
    if (on)
      flags |= FORCED;
    else
      flags &= ~FORCED;
  }
  int GetFlags() const { return flags; }

 private:
  int32_t flags;
  const platform::SwapControl* api;
};
