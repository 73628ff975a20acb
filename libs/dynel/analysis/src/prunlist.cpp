/*
 * Owns the runs in a fixed array and hands out plain pointers, which stay valid while others are
 * added because each run is its own heap object. The file and live variants go through AddRun and
 * then fill in the run it returns, passing on its null when the array is full. Lookups return the
 * first match.
 */
#include <dynel/plivesource.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignals.h>

#include <tessel/qdebug.h>

PRunList::PRunList() = default;

PRunList::~PRunList() = default;

PRun* PRunList::AddRun(const char* name) {
  if (count >= MAX_RUN) {
    qwarn("PRunList:AddRun(); out of runs");
    return nullptr;
  }
  runs[count] = std::make_unique<PRun>(name);
  return runs[count++].get();
}

// A failed load keeps nothing of the file: the run has an empty set.
PRun* PRunList::AddRunFromFile(const char* path) {
  PRun* run = AddRun(path);
  if (!run) return nullptr;
  if (!run->GetSignals()->Load(path)) run->SetSignals(std::make_unique<PSignals>());
  return run;
}

PRun* PRunList::AddLiveRun(const char* name, int port, LiveSourceFactory factory) {
  PRun* run = AddRun(name);
  if (!run) return nullptr;
  run->flags |= PRun::LIVE;
  // 36000 / 0.1 gives each signal room for 360000 samples.
  run->GetSignals()->CreateStorage(0.1f, 36000.0f);
  if (factory) run->SetLiveSource(factory(port));
  return run;
}

PRun* PRunList::FindByLivePort(int port) const {
  for (int i = 0; i < count; i++)
    if (runs[i]->GetLiveSource() && runs[i]->GetLiveSource()->GetPort() == port) return runs[i].get();
  return nullptr;
}

PRun* PRunList::GetSelected() const {
  for (int i = 0; i < count; i++)
    if (runs[i]->flags & PRun::SELECTED) return runs[i].get();
  return nullptr;
}
