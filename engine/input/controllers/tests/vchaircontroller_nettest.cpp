// Chair outputs over loopback: each layout arrives as built, at the output
// period, only with a local car; an empty host sends to this machine.
#include "support/fakecontrollerhost.h"
#include "support/loopbackudp.h"

#include <engine/input/vchaircontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vdashlinkpacket.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A receiver bound to 127.0.0.1 at a port the system hands out.
struct Receiver {
  std::unique_ptr<QNSocket> sock = standin::BoundSocket("127.0.0.1", 0);
  int port = standin::PortOf(sock.get());
  // The next datagram within 2 s, or nothing.
  std::vector<uint8_t> Next() {
    uint8_t buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      const int n = sock->Read(buf, sizeof buf);
      if (n > 0) return std::vector<uint8_t>(buf, buf + n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
  }
  bool Quiet() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint8_t buf[4096];
    return sock->Read(buf, sizeof buf) <= 0;
  }
};

TEST(VChairControllerNet, EveryLayoutArrivesAsBuilt) {
  Receiver rx;
  ASSERT_NE(rx.port, 0);
  standin::FakeControllerHost host;
  for (int type = 0; type <= 5; type++) {
    SCOPED_TRACE(type);
    VControllerEngine engine(&host);
    // No host: this machine.
    const std::string text = "controllers\n{\n chair\n {\n  output_type=" + std::to_string(type) +
                             "\n  port=" + std::to_string(rx.port) + "\n  time_per_update_out=20\n }\n}\n";
    QInfo info("chair.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    engine.LoadControllers(&info, "controllers");
    auto* chair = static_cast<VChairController*>(engine.FindController("chair"));
    ASSERT_NE(chair, nullptr);
    host.chairCarPresent = false;
    host.time = 100;
    chair->CheckOutput();
    EXPECT_TRUE(rx.Quiet());  // no car: nothing
    host.chairCarPresent = true;
    host.chairCar = VChairCarState();
    host.chairCar.timeMs = 500 + type;
    host.chairCar.gear = 2;
    host.chairCar.carFolder = "sample";
    VChairController twin;
    std::vector<uint8_t> want = twin.BuildDatagram(type, host.chairCar, 0, 0, false, false, false);
    host.time = 110;  // the output period has not passed
    chair->CheckOutput();
    EXPECT_TRUE(rx.Quiet());
    host.time = 130;
    chair->CheckOutput();
    if (type == 5) {
      EXPECT_TRUE(rx.Quiet());  // first call remembers the place
      host.chairCar.position[0] = 1.5f;
      want = twin.BuildDatagram(type, host.chairCar, 0, 0, false, false, false);
      host.time = 160;
      chair->CheckOutput();
    }
    EXPECT_EQ(rx.Next(), want);
  }
}

}  // namespace
