// The command handlers the interpreter itself supplies (execcommand.cpp):
// the table installs them as the defaults of their words.
#pragma once

#include <engine/session/vcommandwords.h>

struct VCommandCall;

void CommandPing(const VCommandCall& call);
void CommandPause(const VCommandCall& call);
void CommandSafetyBad(const VCommandCall& call);
// The session words (vsessioncontrol.cpp): "reset", "reload scripts",
// "start slaves", "stop slaves"; "run " is VCommandFile::CommandRun.
void CommandReset(const VCommandCall& call);
void CommandReloadScripts(const VCommandCall& call);
void CommandStartSlaves(const VCommandCall& call);
void CommandStopSlaves(const VCommandCall& call);

// One word of a command family: its handler (null keeps the word's own) and
// the sources it opens beyond the console, command files, the engine and
// trigger lines.
struct VCommandFamilyWord {
  const char* word;
  int pass;
  VCommandHandler handler;
  uint32_t sources;
};
void InstallFamilyWords(const VCommandFamilyWord* words, int count);
template <int N>
void InstallFamilyWords(const VCommandFamilyWord (&words)[N]) {
  InstallFamilyWords(words, N);
}

// The command families, each in its own file: they set the handlers and
// source masks of their words (called by VCommandWords::ResetDefaults).
void InstallCarDriverWords();  // vcommands_car.cpp: cars and drivers
void InstallViewWords();       // vcommands_view.cpp: environment, rendering, views
void InstallSessionWords();    // vcommands_session.cpp: session, track, scripts, media
void InstallDeviceWords();     // vcommands_device.cpp: devices, network, tools

// "ai smooth " rebuilds the track's best line strip from the track's splines
// and the smoothed lines of the computer driver (set by the best line's
// owner; null: the strip is left as it is).
class VAILines;
class VTrack;
typedef void (*CommandBestLineProc)(VTrack* track, const VAILines* lines);
void SetCommandBestLineBuilder(CommandBestLineProc proc);
