// A file a command wrote for the user to read (a log of warnings, a shader
// template) is opened in the document viewer; where none can open it (no
// xdg-open, say), the user is told in the program where the file is.
#pragma once

#include <string>

// The text that says where an unopened file is: "No viewer could open the
// <what>.\nIt was written to <absolute path>".
std::string UnopenedFileText(const char* what, const char* path);

// Opens path with open (the host's viewer); false from it shows
// UnopenedFileText through message ("Notice").
template <class Host>
void OpenOrSayWhere(Host& host, const char* what, const char* path) {
  if (host.OpenViewer(path)) return;
  host.Message("Notice", UnopenedFileText(what, path).c_str());
}
