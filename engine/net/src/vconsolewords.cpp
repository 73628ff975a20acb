// The network's words: the console switching its output on and off, and
// "mp " for the multiplayer session.
#include <engine/net/vconsole.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vcommandwords.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void ConsoleEnable(const VCommandCall&) {
  if (VConsole* c = VConsole::Current()) {
    c->SetEnabled(true);
    // The console is switched on first, so this line goes to one that is already enabled;
    // switching it off prints nothing.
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

std::string NetworkWordsText() {
  std::vector<std::string> words;
  for (int i = 0; i < VCommandWords::Count(); i++) {
    const VCommandWord& w = VCommandWords::Get(i);
    if (!(w.sources & VCommandSourceBit(VCMD_NETWORK))) continue;
    const std::string text = std::string("\"") + w.text + "\"";
    // Several table entries can share one text, so a text is listed once, at the place where it
    // first appears.
    if (std::find(words.begin(), words.end(), text) == words.end()) words.push_back(text);
  }
  std::string out, line;
  for (size_t i = 0; i < words.size(); i++) {
    const std::string item = words[i] + (i + 1 < words.size() ? "," : "");
    // A line holds at most 78 characters before its newline, the item's comma included: after 70
    // characters, an item of 7 still fits with its space (78), while one of 8 starts a new line.
    // An overlong item gets a line to itself.
    if (!line.empty() && line.size() + 1 + item.size() > 78) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}
