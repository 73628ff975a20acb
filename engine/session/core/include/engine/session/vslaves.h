// VSlaves: tells the spawner programs of the slave machines what to run.
// Each slave machine runs a spawner that listens on UDP port slaves.port for
// one text command per datagram (no terminating zero): "chdir <folder>",
// "run <command line>", "kill <program>". The spawner trusts whatever it
// receives, so this side only ever sends the command lines and folders of
// the main tree to the hosts of the main tree:
//
//   slaves.port          spawner port (27000)
//   slaves.auto_start    0: Stop sends nothing
//   slaves.slave<n>      host of slave n = 1..100; the first empty one ends
//   slaves.dir<n>        folder to change to (empty: slaves.default_dir)
//   slaves.cmd<n>        command line to run
//   slaves.default_dir   "c:\sims\vorta" (the spawner's own default)
//   slaves.program       program killed first ("vorta.exe")
//   slaves.dashboard     program killed second ("dashboard.exe")
//
// Every datagram is followed by a pause (50 ms) so that the spawner keeps
// up. A host that does not resolve is reported and skipped.
//
// Main thread (blocks for the pauses).
#pragma once

class QInfo;

class VSlaves {
 public:
  static constexpr int MAX_SLAVES = 100;
  static constexpr int DEFAULT_PORT = 27000;
  static constexpr int PAUSE_MS = 50;

  // How the pauses are slept (null: QSleep); tests pass a stand-in.
  typedef void (*SleepProc)(int ms);
  static void SetSleep(SleepProc sleep);

  // Both return the number of datagrams sent.
  static int Start(const QInfo* info);
  static int Stop(const QInfo* info);
};
