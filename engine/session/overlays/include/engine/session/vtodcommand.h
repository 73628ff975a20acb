// The console word "edit tod": opens the time-of-day editor over the time
// of day's thirteen curves (VTOD::OpenEditor), driving the current track's
// sun, its messages on the console; a second call only says that it is
// active. The host passes its events to VTOD::EditorEvent and calls
// VTOD::EditorApply once per frame.
#pragma once

struct VCommandCall;

void CommandEditTOD(const VCommandCall& call);

// The editor's numeric entry: the modal "Numerical input" dialog with the
// buffer's text; while it is open the program's idle procedure keeps the
// frame going and presents it. False when cancelled or without a program.
bool TODNumericPrompt(char* buffer, int size);
