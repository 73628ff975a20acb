// The system's message box, through the window layer. Caption and text are
// Windows-1252 and converted here. The box has no owner window and waits
// for the answer; without a display nothing waits: the caption and the
// text go to standard error and the box answers its default (OK).
#pragma once

namespace platform {

enum MessageBoxKind { MESSAGEBOX_OK = 0, MESSAGEBOX_OKCANCEL = 1 };

// True when OK was chosen; false for Cancel, a closed box or a box the
// system could not show.
bool MessageBoxShow(const char* caption, const char* text, MessageBoxKind kind);

}  // namespace platform
