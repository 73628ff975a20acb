// Console words of the environment, rendering and views.
#include <engine/session/vstatscommands.h>

#include "vcommandbuiltins.h"

void InstallViewWords() {
  InstallStatsWords();
}
