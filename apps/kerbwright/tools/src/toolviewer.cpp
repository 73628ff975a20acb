#include <kerbwright_tools/toolviewer.h>

#include <tessel/qos.h>
#include <tessel/qstring.h>

std::string UnopenedFileText(const char* what, const char* path) {
  std::string full = path ? path : "";
  if (full.empty() || full[0] != '/') {
    qstring dir;
    QGetCurrentDir(dir);
    std::string d = dir.cstr() ? dir.cstr() : "";
    if (!d.empty() && d.back() != '/') d += '/';
    full = d + full;
  }
  return std::string("No viewer could open the ") + (what ? what : "file") + ".\nIt was written to " + full;
}
