// VDashLinkServer: the receiver of a telemetry output's live-data datagrams
// (164 bytes each, "DSHD", version 4100) on a UDP port, the live source of
// the run analysis. Receiving never waits.
//
// Who may send: the socket listens on 127.0.0.1 unless a setting names
// another local address (dashlink.bind); bound to the loopback address it
// takes datagrams of this machine only, bound elsewhere only those of the
// senders listed in dashlink.senders (host names or dotted addresses,
// separated by blanks or commas). Datagrams of other senders, sizes, magic
// or version are reported and dropped.
//
// Main thread.
#pragma once

#include <dynel/plivesource.h>

#include <cstdint>
#include <memory>
#include <vector>

class QInfo;
class QNSocket;

class VDashLinkServer : public PLiveSource {
 public:
  static constexpr const char* DEFAULT_BIND = "127.0.0.1";

  // bindHost null: the program-wide setting (see LoadSettings); senders
  // null: the program-wide list.
  explicit VDashLinkServer(int port_, const char* bindHost = nullptr, const char* senders = nullptr);
  ~VDashLinkServer() override;

  bool IsOpen() const;
  // The next waiting datagram of 164 bytes from an accepted sender;
  // others are reported and skipped, so one bad sender cannot hold back
  // the rest.
  bool Receive(uint8_t* packet) override;
  int GetPort() const override { return port; }
  // Whether a datagram of n bytes from the sender (IPv4, network order)
  // would be taken; reports why not.
  bool Accept(const uint8_t* data, int n, uint32_t senderIp);

  // The program-wide bind address and sender list that servers made
  // without their own take: dashlink.bind (default 127.0.0.1) and
  // dashlink.senders (default none). Null settings restore the defaults.
  static void LoadSettings(const QInfo* settings);
  // The run analysis's factory of live sources.
  static std::unique_ptr<PLiveSource> Create(int port);

 private:
  std::unique_ptr<QNSocket> sock;
  int port;
  bool loopback = true;
  std::vector<uint32_t> senders;  // network order
  bool warnedSender = false;
};
