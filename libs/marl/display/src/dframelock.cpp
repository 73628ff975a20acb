/*
 * Controls swap timing through a table of driver entry points, testing each entry for null before
 * it is called. A missing query answers 0 or false, while missing frame lock or swap group entries
 * make the request fail with a warning. The ENABLED flag records the lock's state, and in forced
 * mode it is the only state there is.
 */
#include <marl/dframelock.h>
#include <tessel/qdebug.h>
#include <tessel/qdebuglevel.h>

// The table is kept by pointer, so one handed in must outlive this object.
DFrameLock::DFrameLock(const platform::SwapControl* control) : flags(0) {
  api = control ? control : platform::GetSwapControl();
  // The missing entries are traced at a debug level only: most displays
  // have no frame lock, and a user can do nothing about it. The swap-group
  // entries are looked up without a trace.
  if (qdbg_getlevel() > 0) {
    if (!api->setSwapInterval) qdbg("wglSwapControlExt not found.\n");
    if (!api->getSwapInterval) qdbg("wglGetSwapControlExt not found.\n");
    if (!api->getFrameUsage) qdbg("wglGetFrameUsageI3D not found.\n");
    if (!api->enableFrameLock) qdbg("wglEnableFrameLockI3D not found.\n");
    if (!api->disableFrameLock) qdbg("wglDisableFrameLockI3D not found.\n");
    if (!api->isEnabledFrameLock) qdbg("wglIsEnabledFrameLockI3D not found.\n");
    if (!api->queryFrameLockMaster) qdbg("wglQueryFrameLockMasterI3D not found.\n");
  }
  if (IsFrameLockEnabled()) flags |= ENABLED;
}

void DFrameLock::SetSwapInterval(int n) {
  // A display that refuses the interval keeps its own; nothing to report.
  if (api->setSwapInterval) api->setSwapInterval(n);
}

int DFrameLock::GetSwapInterval() const {
  return api->getSwapInterval ? api->getSwapInterval() : 0;
}

// True means that the request was made or the lock is forced. Whether the hardware followed shows
// in the flag, which is set here after asking the driver again.
bool DFrameLock::EnableFrameLock() {
  if (flags & FORCED) {
    flags |= ENABLED;
    return true;
  }
  if (!api->enableFrameLock) {
    qwarn("DFrameLock:EnableFrameLock(); no framelock API present - need Quadro for example");
    return false;
  }
  api->enableFrameLock();
  if (IsFrameLockEnabled()) flags |= ENABLED;
  return true;
}

// Clearing the flag is what ends a forced lock; the driver is told as well where it can be.
bool DFrameLock::DisableFrameLock() {
  flags &= ~ENABLED;
  if (api->disableFrameLock) api->disableFrameLock();
  return true;
}

// Forced mode answers from the flag without asking the driver. A query that fails counts as off,
// whatever it left in the variable.
bool DFrameLock::IsFrameLockEnabled() const {
  if (flags & FORCED) return (flags & ENABLED) != 0;
  bool on = false;
  if (api->isEnabledFrameLock && !api->isEnabledFrameLock(&on)) on = false;
  return on;
}

bool DFrameLock::IsMaster() const {
  bool master = false;
  if (api->queryFrameLockMaster && !api->queryFrameLockMaster(&master)) master = false;
  return master;
}

// The group must be joined before its barrier is bound. When binding fails the answer is false,
// but the group is not left again.
bool DFrameLock::JoinSwapGroup(int group, int barrier) {
  if (!api->queryMaxSwapGroups || !api->joinSwapGroup) {
    qwarn("DFrameLock:JoinSwapGroup(%d,%d): no WGL extension to support this", group, barrier);
    return false;
  }
  unsigned maxGroups = 0, maxBarriers = 0;
  api->queryMaxSwapGroups(&maxGroups, &maxBarriers);
  if (!api->joinSwapGroup(unsigned(group))) {
    qwarn("DFrameLock:JoinSwapGroup() failed");
    return false;
  }
  if (!api->bindSwapBarrier || !api->bindSwapBarrier(unsigned(group), unsigned(barrier))) {
    qwarn("DFrameLock:BindSwapBarrier() failed");
    return false;
  }
  // Filled with the requested numbers first, so the message has values when the driver offers no
  // query.
  unsigned inGroup = unsigned(group), inBarrier = unsigned(barrier);
  if (api->querySwapGroup) api->querySwapGroup(&inGroup, &inBarrier);
  qinfo("Set: swap group %d, barrier %d\n", int(inGroup), int(inBarrier));
  return true;
}
