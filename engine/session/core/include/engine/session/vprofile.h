// VProfile: where the engine spends its real time. Code entering a section
// pushes its number and pops it when leaving; the time between switches is
// charged to the section that was current. Counts cover about one second,
// then start again. Main thread only (switched off with threaded physics).
#pragma once

#include <cstdint>

class QTimer;

class VProfile {
 public:
  static constexpr int MAX_SECTION = 14;
  static constexpr int MAX_STACK = 20;
  static constexpr int SECTION_IDLE = 10;

  VProfile();
  ~VProfile();
  VProfile(const VProfile&) = delete;
  VProfile& operator=(const VProfile&) = delete;

  void Push(int section);
  void Pop();
  void Switch(int section);
  void Reset();
  int GetTime(int section) const;
  float GetPercentage(int section) const;
  void Enable(bool on);
  bool IsEnabled() const { return (flags & 1) != 0; }
  int GetCurrent() const { return current; }
  int GetDepth() const { return depth; }

 private:
  void Charge();

  uint32_t flags = 1;
  int sectionTime[MAX_SECTION] = {};  // ms
  int lastReading = 0;
  QTimer* timer;
  int current = SECTION_IDLE;
  int stack[MAX_STACK] = {};
  int depth = 0;
};
