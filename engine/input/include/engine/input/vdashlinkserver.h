// VDashLinkServer: the receiver of a telemetry output's live-data datagrams
// (164 bytes each, "DSHD") on a UDP port, the live source of the run
// analysis. Receiving never waits. Main thread.
#pragma once

#include <dynel/plivesource.h>

#include <memory>

class QNSocket;

class VDashLinkServer : public PLiveSource {
 public:
  explicit VDashLinkServer(int port_);
  ~VDashLinkServer() override;

  bool IsOpen() const;
  // The next waiting datagram of 164 bytes; datagrams of another size are
  // reported and skipped, so one bad sender cannot hold back the rest.
  bool Receive(uint8_t* packet) override;
  int GetPort() const override { return port; }

  // The run analysis's factory of live sources.
  static std::unique_ptr<PLiveSource> Create(int port);

 private:
  std::unique_ptr<QNSocket> sock;
  int port;
};
