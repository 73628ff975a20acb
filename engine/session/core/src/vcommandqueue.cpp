/*
 * Collects command lines from the simulation step and later passes them, in the order posted, to
 * ExecCommand. One lock guards the entries and both counters, so Post and Run may be called from
 * different threads.
 */
#include <engine/session/execcommand.h>
#include <engine/session/vcommandqueue.h>

#include <cstring>

#include <tessel/qdebug.h>

// Returns false for a null line or a full queue; only the full queue counts as a drop.
bool VCommandQueue::Post(const char* line, VCommandSource source) {
  if (!line) return false;
  lock.Lock();
  const bool fits = count < MAX_LINES;
  if (fits) {
    Entry& e = entries[count++];
    std::strncpy(e.line, line, LINE_BYTES - 1);
    // strncpy writes no terminator when the line fills the buffer.
    e.line[LINE_BYTES - 1] = 0;
    e.source = source;
  } else {
    dropped++;
  }
  lock.Unlock();
  return fits;
}

void VCommandQueue::RunCommand(const char* line) {
  Post(line, VCMD_TRIGGER);
}

int VCommandQueue::Run() {
  // Taken out under the lock, run outside it: a command may post again.
  Entry taken[MAX_LINES];
  lock.Lock();
  const int n = count;
  std::memcpy(taken, entries, sizeof(Entry) * size_t(n));
  // Emptied under the same lock as the copy, so lines posted by the running commands wait for the
  // next Run.
  count = 0;
  const int lost = dropped;
  dropped = 0;
  lock.Unlock();
  if (lost) qwarn("VCommandQueue: %d command lines of the simulation step dropped (queue full)", lost);
  for (int i = 0; i < n; i++) ExecCommand(taken[i].line, taken[i].source);
  return n;
}

int VCommandQueue::GetCount() {
  lock.Lock();
  const int n = count;
  lock.Unlock();
  return n;
}

int VCommandQueue::GetDropped() {
  lock.Lock();
  const int n = dropped;
  lock.Unlock();
  return n;
}
