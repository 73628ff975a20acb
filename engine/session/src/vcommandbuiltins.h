// The command handlers the interpreter itself supplies (execcommand.cpp):
// the table installs them as the defaults of their words.
#pragma once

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
