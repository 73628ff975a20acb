// Settings sections for a race host program that a test starts: its console
// (port, port_mt) and remote start's listener (autojoin.port) on free ports
// of the loopback instead of the fixed ones every race host takes by
// default. Tests run side by side, on one loopback where the machine gives
// them no network of their own: a program on the fixed ports would take
// them from, or answer for, a program of the test beside it.
#pragma once

#include "support/freeport.h"

#include <string>

namespace racehosttest {

// An autojoin section with a free port.
inline std::string FreeAutojoinPort() {
  return "autojoin\n{\n  port=" + std::to_string(FreeUdpPort()) + "\n}\n";
}

// A console section with two free ports, and an autojoin section with a
// third.
inline std::string FreeServicePorts() {
  return "console\n{\n  port=" + std::to_string(FreeUdpPort()) +
         "\n  port_mt=" + std::to_string(FreeUdpPort()) + "\n}\n" + FreeAutojoinPort();
}

}  // namespace racehosttest
