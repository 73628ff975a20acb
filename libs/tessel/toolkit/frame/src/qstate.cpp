#include <tessel/qapp.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>

namespace {
QStateManager* Recorder() {
  return app ? app->GetStateManager() : nullptr;
}
}  // namespace

QState::QState(const char* name, EventProc event, Proc start, Proc enter, Proc leave)
    : eventProc(event), startProc(start), enterProc(enter), leaveProc(leave), stateName(name) {
  SetName(name);
  if (QStateManager* sm = Recorder()) sm->Add(this);
}

QState::~QState() {
  // A state the recorder refused (or that was made without one) has nothing
  // to take back. One that dies out of order is reported, and still taken
  // out: the table must never name a dead state.
  QStateManager* sm = Recorder();
  if (sm && sm->Contains(this) && !sm->Remove(this)) sm->Forget(this);
}

void QState::Start() {
  if (startProc) startProc();
}

void QState::Enter() {
  if (enterProc) enterProc();
}

void QState::Leave() {
  if (leaveProc) leaveProc();
}

bool QState::HandleEvent(QEvent* e) {
  return eventProc ? eventProc(e) : false;
}
