// What the console fuzz targets share: every command word open to network
// lines with a handler that reads its arguments, and a painting, enabled
// console, without network ports unless given its command and ping ports.
#pragma once

#include <engine/net/vconsole.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/vcommandwords.h>

#include <cstdlib>

namespace vconsole_fuzz {

inline void ReadArgs(const VCommandCall& call) {
  volatile int n = std::atoi(call.args);
  (void)n;
}

inline VConsole* MakeConsole(const char* allow, int autoHideMs, int port = 0, int portMT = 0) {
  for (int i = 0; i < VCommandWords::Count(); i++) {
    VCommandWord& w = VCommandWords::Get(i);
    w.handler = ReadArgs;
    w.sources = VCMD_FROM_ALL;
  }
  SetScreenScaleWindow(800, 600);
  VConsoleNetSettings net;
  net.open = port != 0;
  net.allow = allow;
  return new VConsole(0, 200, 480, 200, 10, autoHideMs, "", port ? port : 26000, portMT ? portMT : 26002, "",
                      VConsole::ENABLED | VConsole::PAINT, net);
}

}  // namespace vconsole_fuzz
