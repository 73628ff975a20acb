// VCommandQueue: command lines handed from the simulation step to the main
// thread. A step may run on the physics thread, where the interpreter must
// not run (its commands pause, load files and change what the step reads):
// trigger lines and other per-step work post their lines here and the frame
// runs them after its steps (VManager::Update).
//
// It is also the trigger lines' command sink. Post may be called from any
// thread; Run only on the main thread.
#pragma once

#include <engine/session/vcommandwords.h>
#include <engine/track/vcommandsink.h>

#include <tessel/qmutex.h>

class VCommandQueue : public VCommandSink {
 public:
  static constexpr int MAX_LINES = 32;
  static constexpr int LINE_BYTES = 257;  // the interpreter reads 256 characters

  // Queues a line; false (and counted as dropped) when the queue is full.
  bool Post(const char* line, VCommandSource source);
  // The trigger lines' entry: Post with the trigger-line source.
  void RunCommand(const char* line) override;
  // Runs and empties the queue in order; the count run.
  int Run();
  int GetCount();
  int GetDropped();

 private:
  struct Entry {
    char line[LINE_BYTES];
    VCommandSource source;
  };
  QMutex lock;
  Entry entries[MAX_LINES];
  int count = 0;
  int dropped = 0;
};
