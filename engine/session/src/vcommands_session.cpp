// Console words of the session, track, scripts and media.
#include "vcommandbuiltins.h"

void InstallSessionWords() {}
