// VDashLinkClient: sends live-data datagrams (VDashLinkPacket, 164 bytes)
// to a named host and port, for a receiving display or a test pattern.
// A socket that cannot be opened or a host that does not resolve is
// reported once; the client then sends nothing.
//
// One thread at a time.
#pragma once

#include <tessel/qstring.h>

#include <memory>

class QNAddress;
class QNSocket;
struct VDashLinkPacket;

class VDashLinkClient {
 public:
  VDashLinkClient(const char* hostName, int port_);
  ~VDashLinkClient();
  VDashLinkClient(const VDashLinkClient&) = delete;
  VDashLinkClient& operator=(const VDashLinkClient&) = delete;

  bool IsOpen() const;
  // The 164 bytes to the destination; false when nothing went out.
  bool Send(const VDashLinkPacket& packet);
  const char* GetHostName() const { return host.cstr(); }
  int GetPort() const { return port; }

 private:
  std::unique_ptr<QNSocket> sock;
  std::unique_ptr<QNAddress> dest;
  qstring host;
  int port;
};
