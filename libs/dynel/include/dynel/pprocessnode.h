// PProcessNode: a step of a fixed-step process list. A node links itself
// first into its list when made and unlinks itself when destroyed. Same
// thread as its list.
#pragma once

class PProcessList;

class PProcessNode {
 public:
  explicit PProcessNode(PProcessList* list);
  virtual ~PProcessNode();
  PProcessNode(const PProcessNode&) = delete;
  PProcessNode& operator=(const PProcessNode&) = delete;

  // time and step in milliseconds; the default passes the call on to the
  // next node.
  virtual void Process(int time, int step);
  // "PProcessNode() <text>" on the debug reporter.
  virtual void Print(const char* text);

  PProcessNode* GetNext() const { return next; }

 private:
  friend class PProcessList;
  PProcessNode* next = nullptr;
  PProcessList* list;
};
