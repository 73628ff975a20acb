// Console words of cars and drivers.
#include "vcommandbuiltins.h"

void InstallCarDriverWords() {}
