// Console words of the environment, rendering and views.
#include "vcommandbuiltins.h"

void InstallViewWords() {}
