// DModelDialogs: the dialogs the model converters show (a message with "OK",
// a progress dialog while files are merged), behind one small table of
// procedures so that the converters run the same with or without a screen.
// The default table reports messages through qwarn and progress through
// qdbg and never blocks, until an application installs a table that shows
// the toolkit's message and progress dialogs; tests and batch tools install
// their own table.
//
// Main thread only.
#pragma once

struct DModelDialogs {
  // A message with "OK" alone.
  void (*message)(const char* title, const char* text);
  // A progress dialog: opened with a title and a text, then its state text
  // and progress set as the job goes; Poll answers false once the user
  // cancelled. Only one is open at a time.
  void (*progressOpen)(const char* title, const char* text);
  void (*progressSet)(const char* state, int current, int total);
  bool (*progressPoll)();
  void (*progressClose)();

  // The table in use (never null).
  static const DModelDialogs& Get();
  // Puts a table in place of the default (null puts the default back). The
  // table must live until it is replaced.
  static void Install(const DModelDialogs* table);
  static const DModelDialogs& Default();
};
