// Fuzz target: host settings. The input is a setting's value: QInfo::GetHost
// renumbers the local address by it ('+N', '+N+M', '/G+N'; the local host is
// a stand-in, so nothing is looked up), and it is split as the "host:port"
// of the debug echo (QParseHostPort). A renumbered address must be a dotted
// address of four octets 0..255; a port must be 0..65535.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <testkit/fakelocalhost.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 4096) return 0;
  static testkit::FakeLocalHost host({0x0A000025}, {0x0A000025});     // 10.0.0.37
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL below

  QInfo info("", QInfo::QUIET);
  info.SetString("h", text.c_str());
  qstring out;
  const bool ok = info.GetHost("h", out, "default");
  if (ok && (text[0] == '+' || text[0] == '/')) {
    unsigned o[4];
    char rest;
    if (std::sscanf(out.cstr(), "%u.%u.%u.%u%c", &o[0], &o[1], &o[2], &o[3], &rest) != 4) std::abort();
    for (unsigned v : o)
      if (v > 255) std::abort();
  }
  char buf[8];
  info.GetHost("h", buf, sizeof(buf), nullptr);  // cut into a small buffer

  char hostName[256];
  int port = -1;
  if (QParseHostPort(text.c_str(), hostName, sizeof(hostName), &port)) {
    if (port < 0 || port > 65535 || std::strlen(hostName) >= sizeof(hostName)) std::abort();
  }
  return 0;
}
