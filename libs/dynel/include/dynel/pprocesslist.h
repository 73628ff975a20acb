// PProcessList: runs its nodes in fixed steps of simulated milliseconds up
// to a given time, or up to its own timer. The list does not own its nodes;
// it owns its timer. One thread (its owner's).
#pragma once

class PProcessNode;
class QTimer;

class PProcessList {
 public:
  // step in ms (below 1 is reported and 1 is used).
  explicit PProcessList(int step);
  ~PProcessList();
  PProcessList(const PProcessList&) = delete;
  PProcessList& operator=(const PProcessList&) = delete;

  // Process(time, step) on every node from the first.
  void StepAll(int time, int step);
  // Runs whole steps up to now (ms); a time before the current one only
  // resynchronises.
  void RunTo(int now);
  // RunTo the timer's milliseconds, starting the timer when stopped.
  void Run();

  int GetCurrentTime() const { return currentTime; }
  int GetStep() const { return step; }
  PProcessNode* GetFirst() const { return first; }

 private:
  friend class PProcessNode;
  int currentTime = 0;
  int step;
  QTimer* timer;
  PProcessNode* first = nullptr;
};
