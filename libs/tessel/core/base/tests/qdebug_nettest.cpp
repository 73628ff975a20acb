// The debug echo: reports sent as UDP datagrams to "dev.udp_out", checked
// with a receiver on a free loopback port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <support/logfixture.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <unistd.h>
#include <memory>
#include <string>

namespace {

// A UDP socket on the loopback address that plays the listening side. Its port is public so that a
// test can put it into the dev.udp_out setting; the socket is closed with the object.
class Receiver {
 public:
  Receiver() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;  // a free port
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    // The system picks the port during bind, so it has to be read back afterwards, and it comes in
    // network byte order.
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Bounds the wait, so a datagram that never comes fails a test instead of hanging it.
    SetTimeout(2000);
  }
  ~Receiver() { ::close(fd); }
  void SetTimeout(int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  }
  // The next datagram, or "<none>" after the time-out.
  std::string Next() {
    // Larger than any UDP payload, so no datagram is cut.
    char buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    // Built from the byte count, since recv adds no terminator.
    return n < 0 ? "<none>" : std::string(buf, size_t(n));
  }
  int fd;
  int port;
};

class QDebug_Echo : public FreshLog {
 protected:
  // Constructed before the test body runs, so the port is known when the ini text is put together.
  Receiver rx;
};

}  // namespace

TEST_F(QDebug_Echo, ReportsArriveAsDatagrams) {
  auto ini = IniFromText("dev\n{\n  udp_out=127.0.0.1:" + std::to_string(rx.port) + "\n}\n");
  qdbg_setup(ini.get());
  testing::internal::CaptureStderr();
  qinfo("engine %d", 2);
  qwarn("tyre cold");
  qdbg("raw %s", "text");
  qmsg("plain");
  qlog(QLOG_NOTE | QLOG_NOUDP, "not echoed");
  qerr("bad");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rx.Next(), "INFO: --- application start ---\n");
  EXPECT_EQ(rx.Next(), "INFO: engine 2\n");
  EXPECT_EQ(rx.Next(), "WARN: tyre cold\n");
  EXPECT_EQ(rx.Next(), "raw text");  // debug prints go out unchanged
  EXPECT_EQ(rx.Next(), "plain");
  EXPECT_EQ(rx.Next(), "ERR: bad\n");  // the "not echoed" note never arrives
  // Silence can only be shown by waiting out the time-out, so a shorter one is used for it.
  rx.SetTimeout(200);
  EXPECT_EQ(rx.Next(), "<none>");
}

TEST_F(QDebug_Echo, HostNameIsResolvedAndEchoCanBeSwitchedOff) {
  auto ini = IniFromText("dev\n{\n  udp_out=localhost:" + std::to_string(rx.port) + "\n}\n");
  qdbg_setup(ini.get());
  testing::internal::CaptureStderr();
  qdbg("first");
  qdbg_noudp();
  qdbg("second");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rx.Next(), "INFO: --- application start ---\n");
  EXPECT_EQ(rx.Next(), "first");
  rx.SetTimeout(200);
  EXPECT_EQ(rx.Next(), "<none>");
}

TEST_F(QDebug_Echo, WithoutSetUpNothingIsSent) {
  testing::internal::CaptureStderr();
  qdbg("nobody listens");
  qinfo("nor here");
  testing::internal::GetCapturedStderr();
  rx.SetTimeout(200);
  EXPECT_EQ(rx.Next(), "<none>");
}

TEST_F(QDebug_Echo, UnknownHostIsReported) {
  // Static so that the lambda can append to it without a capture.
  static std::string warned;
  warned.clear();
  qwarn_sethook([](const char* t) { warned += t; });
  // The .invalid top-level domain is reserved and does not resolve.
  auto ini = IniFromText("dev\n{\n  udp_out=no-such-host.invalid:9\n}\n");
  qdbg_setup(ini.get());
  EXPECT_NE(warned.find("qdbg_setup: can't open no-such-host.invalid:9"), std::string::npos) << warned;
}
