// ExecCommand: the one interpreter of console command lines. Every caller
// names where its line came from (VCommandSource), and each word runs only
// for the sources its mask allows (VCommandWords), so a track, a script or
// a network peer reaches no more than it was given.
//
// A line is cut to its first 256 characters; an empty line and one that
// starts with ";" or "*" are ignored. Matching is byte-exact. The first pass
// runs always, the second with a manager, the third with a manager and a
// loaded track; a line nothing understood is reported with
// "** Did not understand '%.40s'" on the console and as a warning, its bytes
// shown as CommandShownText shows them.
//
// Main thread only. While a physics thread steps, the interpreter holds the
// worker outside its steps for the length of one command, so commands never
// change cars or the clock under a running step.
#pragma once

#include <engine/session/vcommandwords.h>

#include <string>

// Interprets one NUL-terminated 8-bit line.
void ExecCommand(const char* line, VCommandSource source);

// The first maxBytes bytes of a line as the console, the log and a peer's
// answer may show them: printable ASCII as it is, every other byte as
// "\xNN" (a peer's line may be any bytes at all).
std::string CommandShownText(const char* line, size_t maxBytes);

// printf into the manager's console (nothing without a manager or console).
void CommandPrintf(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Where the console's network output goes ("ping"); null: nowhere. The
// console fills it once it exists.
typedef void (*CommandNetworkOutput)(const char* text);
void SetCommandNetworkOutput(CommandNetworkOutput out);
// Hands text to that output (nothing without one).
void CommandNetworkPrint(const char* text);
