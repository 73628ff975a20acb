// The network's words: the console switching its output on and off, and
// "mp " for the multiplayer session.
#include <engine/net/vconsole.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vcommandwords.h>

namespace {

void ConsoleEnable(const VCommandCall&) {
  if (VConsole* c = VConsole::Current()) {
    c->SetEnabled(true);
    c->Printf("Console enabled.\n");
  }
}

void ConsoleDisable(const VCommandCall&) {
  if (VConsole* c = VConsole::Current()) c->SetEnabled(false);
}

}  // namespace

void InstallConsoleWords() {
  VCommandWords::SetHandler("console enable", ConsoleEnable);
  VCommandWords::SetHandler("console disable", ConsoleDisable);
  VCommandWords::SetHandler("mp ", CommandMp, 3);
}
