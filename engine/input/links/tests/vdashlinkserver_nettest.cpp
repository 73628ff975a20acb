// The live-data receiver over loopback: datagrams of 164 bytes reach a live
// run, all waiting ones in one frame; other sizes are reported and skipped.
#include <engine/input/vdashlinkserver.h>

#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qbytewriter.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A UDP port the system hands out for 127.0.0.1, closed again.
int DashFreePort() {
  QNSocket s;
  if (!s.Open(0, QNSocket::UDP, QNSocket::FLAG_NOBIND)) return 0;
  QNAddress a;
  a.GetByName("127.0.0.1");
  a.SetPort(0);
  if (s.Bind(a.GetRecord()) != 0) return 0;
  QNAddress local;
  return s.GetLocalAddress(&local) ? local.GetPort() : 0;
}

std::vector<uint8_t> Packet(int timeMs, float speed) {
  std::vector<uint8_t> p(PLiveSource::PACKET_BYTES, 0);
  std::memcpy(p.data(), "DSHD", 4);
  QByteWriter::U32LE(&p[4], 4100);
  QByteWriter::U32LE(&p[60], uint32_t(timeMs));
  QByteWriter w(p.data(), p.size());
  w.Seek(16);
  w.F32LE(speed);
  return p;
}

// Updates the run until it takes something or 5 s pass.
bool UpdateWait(PRun* run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (run->UpdateLive()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

TEST(VDashLinkServerNet, LoopbackDatagramsFillALiveRun) {
  ReportCapture reports;
  const int port = DashFreePort();
  ASSERT_NE(port, 0);
  PRunList runs;
  PRun* run = runs.AddLiveRun("Live run", port, VDashLinkServer::Create);
  ASSERT_NE(run->GetLiveSource(), nullptr);
  EXPECT_EQ(runs.FindByLivePort(port), run);
  QNSocket tx;
  ASSERT_TRUE(tx.Open(port, QNSocket::UDP, 0, "127.0.0.1"));
  const std::vector<uint8_t> bad(100, 1);
  tx.Write(Packet(100, 10).data(), PLiveSource::PACKET_BYTES);
  ASSERT_TRUE(UpdateWait(run));
  tx.Write(bad.data(), int(bad.size()));
  tx.Write(Packet(300, 20).data(), PLiveSource::PACKET_BYTES);
  tx.Write(Packet(500, 30).data(), PLiveSource::PACKET_BYTES);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(UpdateWait(run));
  EXPECT_FLOAT_EQ(run->GetLiveTime(), 0.5f);  // both waiting datagrams taken in one frame
  const PSignal* v = run->GetSignals()->FindSignal(PSignal::VELOCITY);
  const float want[] = {0, 20, 20, 30, 30, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(v->GetSample(i), want[i]) << i;
  EXPECT_TRUE(
      reports.Warned("VDashLinkServer:Receive(); unsupported #bytes in packet (n=100, expected 164)"));
}
