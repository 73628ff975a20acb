// The command handlers the interpreter itself supplies (execcommand.cpp):
// the table installs them as the defaults of their words.
#pragma once

struct VCommandCall;

void CommandPing(const VCommandCall& call);
void CommandPause(const VCommandCall& call);
void CommandSafetyBad(const VCommandCall& call);
