/*
 * Builds the message for a file that no viewer opened, with its full path so the user can find it.
 */
#include <kerbwright_tools/toolviewer.h>

#include <tessel/qos.h>
#include <tessel/qstring.h>

std::string UnopenedFileText(const char* what, const char* path) {
  qstring full;
  QFullPath(path, full);
  return std::string("No viewer could open the ") + (what ? what : "file") + ".\nIt was written to " +
         full.cstr();
}
