// Prints the words of the command table that a network peer may run, in
// the form README lists them between its "network words" marks:
//
//   build/tools/list_network_words
//
// The test VConsoleWords.ReadmeListsEveryNetworkWord keeps README equal to it.
#include <engine/net/vconsole.h>
#include <engine/session/vcommandwords.h>

#include <cstdio>

int main() {
  VCommandWords::ResetDefaults();
  InstallConsoleWords();
  std::fputs(NetworkWordsText().c_str(), stdout);
  return 0;
}
