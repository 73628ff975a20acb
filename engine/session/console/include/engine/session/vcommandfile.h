// VCommandFile: the runner of command files, text files of console command
// lines ("data/scripts/<name>.vex"), and the session events that run them.
//
// A file is read line by line (a line feed ends a line, a carriage return
// before it is dropped); each line goes to ExecCommand as a command-file
// line before the next is read, so a "run " line runs the other file to its
// end first. Comment and empty lines are ExecCommand's to skip. Files run
// inside files up to MAX_DEPTH deep; a deeper one, and a file that is
// already running (one that runs itself, directly or through others, which
// would never end), is refused with an error.
//
// Where a name may lead ("run " and the events): from the console and the
// engine's own code, a name that is an existing file is run as it is, any
// other as "data/scripts/<name>.vex". From any other source (a command
// file's own lines, and trigger lines, scripts or peers where the word is
// opened to them) only a relative name without ".." is taken, and only
// below "data/scripts" (or, for a compiled script, below the working
// folder).
//
// Main thread only; the runner keeps no state between files beyond the
// current nesting depth.
#pragma once

#include <engine/session/vcommandwords.h>

struct VCommandCall;
struct VRaceHooks;

class VCommandFile {
 public:
  static constexpr int MAX_DEPTH = 16;
  // The longest line read from a file (bytes, the line feed included); the
  // rest of a longer line is skipped.
  static constexpr int MAX_LINE = 1024;
  // The six generic controls run "ongeneric1".."ongeneric6".
  static constexpr int GENERIC_CONTROLS = 6;
  // Control type of generic control 1 (the controller engine's numbering).
  static constexpr int GENERIC_CONTROL_TYPE = 28;

  // Runs a command file whose name came from `source`. quiet: a missing
  // file is silent; else "VScriptFile(); can't find script '%s'" (warning)
  // and "Can't find script '%s'" (console). False when nothing ran.
  static bool Run(const char* name, bool quiet, VCommandSource source = VCMD_ENGINE);
  // The file a name leads to for a source: the name itself, or
  // "data/scripts/<name>.vex"; empty when the source may not reach it.
  static bool Resolve(const char* name, VCommandSource source, char* path, int size);
  // Whether a name from that source stays within what the source may reach
  // (see above).
  static bool IsReachable(const char* name, VCommandSource source);
  // Runs the lines of a text as a command file does (the fuzz target and
  // tests feed whole files through it).
  static void RunText(const char* text, int length, VCommandSource source = VCMD_FILE);
  // Files running now (0 outside any).
  static int GetDepth();

  // An event: the file of that name, quietly ("onreset", "onlap", ...).
  static void Event(const char* name);
  // The race's command-file events and its reset through the manager: fills
  // those two slots of the race's hooks.
  static void FillRaceHooks(VRaceHooks* hooks);

  // The generic controls of the local car, once per frame update of the
  // car: for each control 1..6 whose value is not 0, the control is held at
  // 0 until released (so a press acts once) and "ongeneric<n>" runs.
  struct Controls {
    virtual ~Controls() = default;
    virtual float GetValue(int controlType) = 0;
    virtual void WaitForRelease(int controlType) = 0;
  };
  static void RunGenericControls(Controls* controls);

  // The handler of the console word "run ": a name holding ".vcx" runs that
  // compiled script once through the script manager, any other name the
  // command file (missing ones reported).
  static void CommandRun(const VCommandCall& call);
};

// The one runner of command files (engine source; see VCommandFile::Run).
void VScriptFile(const char* name, bool quiet);
