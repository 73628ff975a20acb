// VCommandSink: where the track hands the console commands of its trigger
// lines. The console language connects one (VTriggerLine::SetCommandSink);
// until it does, crossed trigger lines run nothing.
//
// Trigger lines are checked after every simulation step, which runs on the
// physics thread when that is on: a sink whose interpreter runs on the main
// thread only queues the line there.
#pragma once

class VCommandSink {
 public:
  virtual ~VCommandSink();
  // One command line, NUL-terminated 8-bit text; it has already passed the
  // trigger lines' allow-list (VTriggerLine::IsCommandAllowed).
  virtual void RunCommand(const char* line) = 0;
};
