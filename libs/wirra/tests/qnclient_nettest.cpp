// A QNClient whose connection attempt meets a late disconnect meant for its
// connection before (the server's retransmitted goodbye to the same peer
// slot): the attempt is sent again instead of ending. The server here is a
// plain UDP socket that speaks just enough of the protocol to say goodbye.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include <wirra/qnclient.h>
#include <wirra/qnet.h>

namespace {

using Clock = std::chrono::steady_clock;

// The connect command and the disconnect command of the protocol.
constexpr uint8_t kConnect = 2, kDisconnect = 4;

struct FakeServer {
  int fd = -1;
  int port = 0;
  sockaddr_in client{};
  bool haveClient = false;

  FakeServer() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port = ntohs(sa.sin_port);
  }
  ~FakeServer() {
    if (fd >= 0) ::close(fd);
  }

  // The connect id of a connect datagram, or -1 for any other datagram.
  static int64_t ConnectId(const std::vector<uint8_t>& d) {
    if (d.size() < 2) return -1;
    const size_t header = (d[0] & 0x80) ? 4 : 2;  // with or without the sent time
    if (d.size() < header + 48 || (d[header] & 0x0F) != kConnect) return -1;
    const uint8_t* id = &d[header + 40];
    return int64_t(uint32_t(id[0]) << 24 | uint32_t(id[1]) << 16 | uint32_t(id[2]) << 8 | id[3]);
  }

  // Polls the client while reading datagrams, until a connect whose id is
  // not in `seen` arrives (its id is returned) or the bound runs out (-1).
  int64_t NextNewConnect(QNClient& c, std::set<int64_t>& seen, int boundMs = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
    while (Clock::now() < end) {
      c.Receive();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      std::vector<uint8_t> d(1500);
      socklen_t len = sizeof(client);
      const ssize_t n = ::recvfrom(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&client), &len);
      if (n <= 0) continue;
      haveClient = true;
      d.resize(size_t(n));
      const int64_t id = ConnectId(d);
      if (id >= 0 && seen.insert(id).second) return id;
    }
    return -1;
  }

  // A goodbye addressed to the client's first peer slot, as the server's
  // late retransmission to the connection before carries it.
  void SendDisconnect() {
    const uint8_t d[] = {0x00, 0x00, kDisconnect, 0xFF, 0x00, 0x01, 0, 0, 0, 0};
    ::sendto(fd, d, sizeof(d), 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
  }
};

}  // namespace

TEST(QNClientStaleDisconnect, AnAttemptEndedByALateGoodbyeIsSentAgainAFewTimesAtMost) {
  qnInit();
  FakeServer server;
  ASSERT_GT(server.port, 0);
  QNClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server.port));
  std::set<int64_t> seen;
  ASSERT_GE(server.NextNewConnect(c, seen), 0) << "the first attempt";
  ASSERT_TRUE(server.haveClient);
  // Each goodbye before the attempt is answered brings a fresh attempt.
  for (int i = 0; i < QNClient::STALE_DISCONNECT_RETRIES; i++) {
    server.SendDisconnect();
    EXPECT_GE(server.NextNewConnect(c, seen), 0) << "attempt after goodbye " << i;
  }
  EXPECT_TRUE(c.IsConnecting());
  // After its retries the client gives up on the attempt.
  server.SendDisconnect();
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (c.IsConnecting() && Clock::now() < end) {
    c.Receive();
    ::usleep(1000);
  }
  EXPECT_FALSE(c.IsConnecting());
  EXPECT_FALSE(c.IsConnected());
}
