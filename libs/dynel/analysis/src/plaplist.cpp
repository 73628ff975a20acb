/*
 * Builds the list of laps that runs contribute and keeps each lap's checkbox in step with its
 * CHECKED flag. AddLapsOfRun takes either a live source, which gives one fixed entry, or the
 * recorded lap signal, which is cut into one entry per lap number; both paths append to a fixed
 * array and finish through MakeBox. SetChecked writes the flags that GetLongestLap reads. The list
 * deletes the boxes, but not the runs its entries point at.
 */
#include <dynel/plaplist.h>
#include <dynel/plivesource.h>
#include <dynel/prun.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qcheck.h>
#include <tessel/qdebug.h>
#include <tessel/qrect.h>

#include <string>

namespace {

// Lap numbers far beyond any race: a lap signal read from a damaged file
// never reaches an integer conversion out of range.
constexpr float kMaxLapNumber = 1e6f;

}  // namespace

PLapList::~PLapList() {
  for (int i = 0; i < count; i++) delete laps[i].box;
}

// Without a parent no box is made and the flag alone carries the state, which is why SetChecked
// tests box first.
void PLapList::MakeBox(PLap& l) {
  if (boxParent)
    l.box = new QCheck(boxParent, QRect(l.boxX, l.boxY, l.boxWidth, l.boxHeight), l.boxText.cstr());
}

void PLapList::SetChecked(int i, bool on) {
  PLap* l = GetLap(i);
  if (!l) return;
  if (on)
    l->flags |= PLap::CHECKED;
  else
    l->flags &= ~PLap::CHECKED;
  if (l->box && (l->box->GetState() != 0) != on) l->box->SetState(on ? 1 : 0);
}

void PLapList::AddLapsOfRun(PRun* run) {
  qdbg("AddLapsOfRun\n");
  if (!run) return;
  if (PLiveSource* live = run->GetLiveSource()) {
    if (count >= MAX_LAP) {
      qwarn("PLapList:AddLapsOfRun(); out of lap space");
      return;
    }
    PLap& l = laps[count++];
    l = PLap();
    l.lap = 0;
    l.start = 0;
    l.end = 170;
    l.run = run;
    l.name = ("Live lap (UDP port " + std::to_string(live->GetPort()) + ")").c_str();
    l.boxWidth = l.boxHeight = 10;
    l.boxText = "            ";
    MakeBox(l);
    return;
  }
  const PSignal* lapSignal = run->GetSignals()->FindSignal(PSignal::LAP);
  if (!lapSignal) {
    qwarn("AddLapsOfRun(); no 'lap' signal - no laps added to list");
    return;
  }
  const float a = lapSignal->GetValueAt(lapSignal->GetStartTime());
  const float b = lapSignal->GetValueAt(lapSignal->GetEndTime());
  // The test is negated so that a NaN, for which every comparison is false, is turned away too.
  if (!(a >= -kMaxLapNumber && a <= kMaxLapNumber && b >= -kMaxLapNumber && b <= kMaxLapNumber)) {
    qwarn("AddLapsOfRun(); lap signal out of range (%f-%f) - no laps added to list", double(a), double(b));
    return;
  }
  const int first = int(a), last = int(b);
  qdbg("lap range %d-%d\n", first, last);
  for (int lap = first; lap <= last; lap++) {
    float from, to;
    // The first number with no equal sample ends the loop: a signal of 0, 1, 3 gives laps 0 and 1.
    if (!lapSignal->FindValueRange(float(lap), &from, &to)) break;
    qdbg("lap %d: x=%.3f-%.3f\n", lap, double(from), double(to));
    if (count >= MAX_LAP) {
      qwarn("PLapList:AddLapsOfRun(); out of lap space");
      break;
    }
    PLap& l = laps[count];
    l = PLap();
    l.lap = lap;
    l.start = from;
    l.end = to;
    l.run = run;
    // count is raised last, so it is still this entry's index here: the fifth entry gets y 80.
    l.boxY = 20 * count;
    l.boxWidth = 150;
    l.boxHeight = 20;
    l.boxText = "             ";
    std::string name = run->GetName();
    name += lap < 0 ? " / before start" : " / lap " + std::to_string(lap + 1);
    l.name = name.c_str();
    MakeBox(l);
    count++;
  }
}

float PLapList::GetLongestLap() const {
  float longest = 0;
  for (int i = 0; i < count; i++)
    if (laps[i].IsChecked() && laps[i].end - laps[i].start > longest) longest = laps[i].end - laps[i].start;
  return longest;
}
