// Who and where: the user name, the host name, and opening a document with
// the desktop's associated program.
#pragma once

#include <string>

namespace platform {

// Login name of the real user ("" when the system cannot tell).
std::string UserName();
// The machine's host name ("" on failure).
std::string HostName();

// The command that opens a document with its associated program: a program
// and optional fixed arguments (split like a command line, no shell); the
// document's path is appended as the last argument. Default "xdg-open".
void SetOpenCommand(const std::string& command);
std::string OpenCommand();
// Starts the open command for the path without waiting. The process id, or
// -1 with the reason in *error.
int OpenWithAssociatedProgram(const std::string& path, std::string* error = nullptr);

}  // namespace platform
