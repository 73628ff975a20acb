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
