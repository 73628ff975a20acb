// The console words "doc scriptfuncs" and "doc scripttypes": the script
// manager in use (VScriptLoader::GetTarget) writes the script language's
// function or type reference into "scriptfuncs.txt" or "scripttypes.txt"
// in the working folder; "Generated <file>." only once it is written.
#pragma once

struct VCommandCall;

void CommandDocScriptFuncs(const VCommandCall& call);
void CommandDocScriptTypes(const VCommandCall& call);
