// The list server's notice against an HTTP server on 127.0.0.1: the
// address it asks for, its time limit, one at a time, no server, hosts
// that would change the address, and credentials kept off plain HTTP.
#include <engine/net/vlistservernotice.h>

#include "support/cannedhttpserver.h"

#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Polls every 5 ms for at most 10 seconds, so a notice that hangs fails the test instead of
// blocking it. IsDone is asked once more at the end, so one that finishes right at the deadline
// still counts.
bool ListNoticeWait(const VListServerNotice& n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!n.IsDone() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return n.IsDone();
}

}  // namespace

TEST(VListServerNotice, AsksTheServerOffTheCallersThread) {
  CannedHttpServer server;
  ASSERT_GT(server.port, 0);
  server.Reply("/notify", "ok");
  VListServerNotice notice;
  notice.LoadSettings(nullptr);
  const std::string host = "127.0.0.1:" + std::to_string(server.port);
  ASSERT_TRUE(notice.Notify(host.c_str(), 25000, 3));
  ASSERT_TRUE(ListNoticeWait(notice));
  EXPECT_EQ(notice.GetResult(), 200);
  ASSERT_EQ(server.Targets().size(), 1u);
  // The port in the query is the 25000 given to Notify; the HTTP server's own port stands only in
  // the host part.
  EXPECT_EQ(server.Targets()[0], "/notify?port=25000&cars=3");
  EXPECT_EQ(std::string(notice.GetLastAddress()), "http://" + host + "/notify?port=25000&cars=3");
}

TEST(VListServerNotice, ASilentServerTimesOutAndOneNoticeGoesAtATime) {
  CannedHttpServer server;
  server.Reply("/notify", "silent");
  QInfo info("listnotice_none.ini", QInfo::QUIET);
  info.SetInt("multiplayer.internet.timeout", 300);
  VListServerNotice notice;
  notice.LoadSettings(&info);
  const std::string host = "127.0.0.1:" + std::to_string(server.port);
  ASSERT_TRUE(notice.Notify(host.c_str(), 25000, 1));
  ReportCapture capture;
  // The silent reply keeps the first notice pending, so this call has to come before the wait
  // below.
  EXPECT_FALSE(notice.Notify(host.c_str(), 25000, 2)) << "the first is still on its way";
  ASSERT_TRUE(ListNoticeWait(notice));
  // No HTTP status came back, so the result is 0 where an answered notice has 200.
  EXPECT_EQ(notice.GetResult(), 0);
}

TEST(VListServerNotice, RefusesNoServerForeignAddressesAndCredentialsOverHttp) {
  ReportCapture capture;
  VListServerNotice notice;
  notice.LoadSettings(nullptr);
  // The first two name no server; the others hold a slash, a question mark, a hash or a space,
  // which would alter the address built around the host.
  for (const char* host : {"", "0.0.0.0", "lists.example/evil?x=", "lists.example#frag", "a b"})
    EXPECT_FALSE(notice.Notify(host, 25000, 1)) << host;
  EXPECT_FALSE(notice.Notify("user:secret@lists.example", 25000, 1));
  EXPECT_TRUE(capture.Warned("credentials go only over https"));
  EXPECT_FALSE(capture.Reported("secret")) << capture.All();
  EXPECT_FALSE(capture.Reported("user:")) << capture.All();
  // A refused notice counts as done, so a caller tells it from a finished one by what Notify
  // returned.
  EXPECT_TRUE(notice.IsDone()) << "nothing was sent";
  EXPECT_EQ(notice.GetResult(), 0);
}
