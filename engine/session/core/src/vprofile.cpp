/*
 * Adds up the milliseconds spent in each numbered section, over periods of about a second. Push,
 * Pop and Switch first charge the time since the last reading to the current section and only then
 * change it.
 */
#include <engine/session/vprofile.h>

#include <tessel/qdebug.h>
#include <tessel/qtimer.h>

namespace {
constexpr int kPeriodMs = 1000;
}  // namespace

VProfile::VProfile() : timer(new QTimer()) {
  timer->Reset();
  timer->Start();
}

VProfile::~VProfile() {
  delete timer;
}

void VProfile::Charge() {
  const int now = timer->GetMilliSeconds();
  if (now > kPeriodMs) {
    // A new period; the time of this last switch is not charged.
    for (int& t : sectionTime) t = 0;
    lastReading = 0;
    timer->Reset();
    timer->Start();
    return;
  }
  // Readings of 100 and then 130 add 30 to the current section. Outside the valid range the time
  // is charged to none.
  if (current >= 0 && current < MAX_SECTION) sectionTime[current] += now - lastReading;
  lastReading = now;
}

void VProfile::Push(int section) {
  if (!IsEnabled()) return;
  if (depth >= MAX_STACK) {
    qdbg("VProfile:Push(%d); stack overflow", section);
    return;
  }
  Charge();
  // The outer section is kept here so that Pop can go on charging it.
  stack[depth++] = current;
  current = section;
}

void VProfile::Pop() {
  if (!IsEnabled()) return;
  if (depth <= 0) {
    qdbg("VProfile:Pop(); stack underflow");
    return;
  }
  Charge();
  current = stack[--depth];
}

void VProfile::Switch(int section) {
  Charge();
  current = section;
}

// The current section and the stack stay, so this may be called between Push and Pop.
void VProfile::Reset() {
  for (int& t : sectionTime) t = 0;
  lastReading = 0;
  timer->Reset();
  timer->Start();
}

int VProfile::GetTime(int section) const {
  return section >= 0 && section < MAX_SECTION ? sectionTime[section] : 0;
}

float VProfile::GetPercentage(int section) const {
  // The share is taken of the time up to the last charge: 30 ms of 120 gives 25. Before the first
  // charge that time is 0 and cannot be divided by.
  if (lastReading == 0) return 0;
  return float(GetTime(section)) * 100.0f / float(lastReading);
}

void VProfile::Enable(bool on) {
  if (on)
    flags |= 1;
  else
    flags &= ~1u;
}
