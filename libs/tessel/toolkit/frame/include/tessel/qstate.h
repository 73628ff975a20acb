// QState: one named application state of a program that describes itself as
// states: procedures for events, start, enter and leave (each may be null).
// A state registers itself with the frame's state recorder when it is made
// and leaves it when it dies (states die in the reverse order of their
// making); without a recorder (the frame's default) a state is only a
// holder of its procedures.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

struct QEvent;

class QState : public QObject {
 public:
  typedef bool (*EventProc)(QEvent* e);  // true: handled
  typedef void (*Proc)();

  // name: the caller's text, kept by pointer (at most 31 characters reach a
  // tape). A name that the recorder already holds ends the program.
  QState(const char* name, EventProc event = nullptr, Proc start = nullptr, Proc enter = nullptr,
         Proc leave = nullptr);
  ~QState() override;
  const char* ClassName() const override { return "QState"; }

  const char* GetStateName() const { return stateName; }
  void Start();
  void Enter();
  void Leave();
  // The event procedure's answer; false without one.
  bool HandleEvent(QEvent* e);

 private:
  EventProc eventProc;
  Proc startProc;
  Proc enterProc;
  Proc leaveProc;
  const char* stateName;  // not owned
};
