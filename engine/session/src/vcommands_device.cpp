// Console words of devices, the network and tools.
#include "vcommandbuiltins.h"

void InstallDeviceWords() {}
