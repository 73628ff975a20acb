// Addresses, MAC texts, the adapter list and the error reporter.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qtimer.h>
#include <wirra/qnaddress.h>
#include <wirra/qnet.h>
#include <wirra/qnmac.h>
#include <wirra/qnmaclist.h>

#include <testkit/fakelocalhost.h>
#include <testkit/reportcapture.h>
#include "qnprivate.h"

namespace {

// Sets an address from dotted text and returns it. A failed parse marks the test as failed but
// does not stop it.
QNAddress* Dotted(QNAddress* a, const char* text) {
  EXPECT_TRUE(a->GetByName(text));
  return a;
}

TEST(QNAddress, StartsAsAnyAddressWithIPv4FamilyAndNoHostText) {
  QNAddress a;
  EXPECT_EQ(a.GetRecord().family, 2);
  EXPECT_EQ(a.GetIP(), 0u);
  EXPECT_EQ(a.GetPort(), 0);
  EXPECT_STREQ(a.GetHostName(), "");
  EXPECT_STREQ(a.ToString(), "0.0.0.0");
}

TEST(QNAddress, SetStoresNetworkOrderAndGettersGiveHostOrder) {
  QNAddress a;
  a.Set(2, 0xC0A80025u, 25000);  // 192.168.0.37
  // The raw bytes pin the record's layout: family at 0, port at 2, IP at 4. Port 25000 is 0x61A8,
  // so bytes 2 and 3 are 97 and 168.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&a.GetRecord());
  EXPECT_EQ(raw[0], 2);  // family, host order (little-endian here)
  EXPECT_EQ(raw[2], 25000 >> 8);
  EXPECT_EQ(raw[3], 25000 & 0xFF);
  EXPECT_EQ(raw[4], 192);
  EXPECT_EQ(raw[7], 37);
  EXPECT_EQ(a.GetPort(), 25000);
  // The IP comes back in network order, unlike the port one line up, which is in host order.
  EXPECT_EQ(a.GetIP(), htonl(0xC0A80025u));
  EXPECT_STREQ(a.ToString(), "192.168.0.37");
}

TEST(QNAddress, DottedTextAndLocalhostResolveAndKeepTheHostText) {
  QNAddress a;
  EXPECT_TRUE(a.GetByName("10.1.2.3"));
  EXPECT_STREQ(a.ToString(), "10.1.2.3");
  EXPECT_STREQ(a.GetHostName(), "10.1.2.3");
  EXPECT_TRUE(a.GetByName("255.255.255.255"));
  EXPECT_EQ(a.GetIP(), 0xFFFFFFFFu);
  EXPECT_TRUE(a.GetByName("localhost"));
  EXPECT_STREQ(a.ToString(), "127.0.0.1");
}

TEST(QNAddress, FailedLookupLeavesTheAddressAndIsReported) {
  ReportCapture reports;
  QNAddress a;
  Dotted(&a, "10.9.8.7");
  // ".invalid" never resolves (reserved name).
  EXPECT_FALSE(a.GetByName("no-such-host.invalid"));
  EXPECT_STREQ(a.ToString(), "10.9.8.7");
  // The host text is replaced even though the lookup failed; only the IP keeps its old value.
  EXPECT_STREQ(a.GetHostName(), "no-such-host.invalid");
  EXPECT_TRUE(reports.Reported("QNAddress:GetByName(no-such-host.invalid) failed")) << reports.All();
}

TEST(QNAddress, MulticastRangeIs224To239) {
  // The cases sit on both sides of each edge, so a bound that is off by one shows up.
  const struct {
    const char* ip;
    bool multicast;
  } cases[] = {
      {"223.255.255.255", false}, {"224.0.0.0", true}, {"239.255.255.255", true}, {"240.0.0.0", false}};
  for (const auto& c : cases) {
    QNAddress a;
    Dotted(&a, c.ip);
    EXPECT_EQ(a.IsMulticast(), c.multicast) << c.ip;
  }
}

TEST(QNAddress, SameHostIgnoresPortsAndCopyTakesEverything) {
  QNAddress a, b;
  Dotted(&a, "127.0.0.1");
  a.SetPort(1);
  Dotted(&b, "127.0.0.1");
  b.SetPort(2);
  EXPECT_TRUE(a.IsSameHost(b));
  QNAddress c;
  c.Copy(a);
  EXPECT_EQ(c.GetPort(), 1);
  EXPECT_STREQ(c.GetHostName(), "127.0.0.1");
  EXPECT_TRUE(c.IsSameHost(a));
}

// Copy leaves the host text alone when neither side has one; every other
// pairing must still carry the source's text over, an empty one included.
TEST(QNAddress, CopyCarriesTheHostTextWhateverEitherSideHeld) {
  // NONE never touches the host text while EMPTY_TEXT sets it to "", so a never-set text and an
  // emptied one are tried separately.
  enum Set { NONE, TEXT, EMPTY_TEXT, LOOKUP };
  auto give = [](QNAddress& a, Set how, const char* text) {
    if (how == TEXT) a.SetHostText(text);
    if (how == EMPTY_TEXT) a.SetHostText("");
    if (how == LOOKUP) Dotted(&a, text);
  };
  const struct {
    Set to, from;
    const char* expected;
  } cases[] = {
      {NONE, NONE, ""},
      {NONE, TEXT, "from.example"},
      {TEXT, NONE, ""},
      {TEXT, TEXT, "from.example"},
      {TEXT, EMPTY_TEXT, ""},
      {EMPTY_TEXT, TEXT, "from.example"},
      {NONE, LOOKUP, "10.0.0.2"},
      {LOOKUP, NONE, ""},
      {LOOKUP, LOOKUP, "10.0.0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to << " <- " << c.from);
    QNAddress to, from;
    give(to, c.to, c.to == LOOKUP ? "10.0.0.1" : "to.example");
    give(from, c.from, c.from == LOOKUP ? "10.0.0.2" : "from.example");
    // The port shows that the record is copied too, also in the pairings where no text moves.
    from.SetPort(7);
    to.Copy(from);
    EXPECT_STREQ(to.GetHostName(), c.expected);
    EXPECT_EQ(to.GetPort(), 7);
    // And once more from there: the copy's own state is right too.
    QNAddress again;
    // The stale text must vanish even when the expected text is empty, which fails if the first
    // copy left a wrong note of whether it holds a text.
    again.SetHostText("stale");
    again.Copy(to);
    EXPECT_STREQ(again.GetHostName(), c.expected);
  }
  QNAddress self;
  self.SetHostText("self.example");
  // Copying onto itself must not clear the text before reading it.
  self.Copy(self);
  EXPECT_STREQ(self.GetHostName(), "self.example");
}

// The octet is rounded down to a multiple of the group, then the offset is added: 37 in groups of
// 10 gives 30 + 5 = 35, and in groups of 1 gives 37 + 2 = 39. The index counts octets from 0, so
// index 2 turns 47 into 41.
TEST(QNAddress, RenumberRoundsTheOctetToItsGroupAndAddsTheOffset) {
  const struct {
    const char* in;
    int group, offset, index;
    const char* out;
  } cases[] = {
      {"192.168.0.37", 10, 5, 3, "192.168.0.35"},
      {"192.168.0.37", 1, 2, 3, "192.168.0.39"},
      {"10.0.0.37", 10, 2, 3, "10.0.0.32"},
      {"10.0.47.9", 10, 1, 2, "10.0.41.9"},
  };
  for (const auto& c : cases) {
    QNAddress a;
    Dotted(&a, c.in);
    a.Renumber(c.group, c.offset, c.index);
    EXPECT_STREQ(a.ToString(), c.out) << c.in;
  }
}

TEST(QNAddress, RenumberRefusesGroupZeroAndOtherOctets) {
  ReportCapture reports;
  QNAddress a;
  Dotted(&a, "192.168.0.37");
  // A group of zero has no multiples to round to, so it must be refused before any arithmetic.
  a.Renumber(0, 5, 3);
  EXPECT_TRUE(reports.Reported("groupSize=0; must be >=1"));
  a.Renumber(10, 5, 1);
  EXPECT_TRUE(reports.Reported("byteIndex must be 2 or 3"));
  // Checked after both refusals: neither may have changed the address.
  EXPECT_STREQ(a.ToString(), "192.168.0.37");
}

TEST(QNAddress, LocalIpIsCutToTheBuffer) {
  char big[32];
  QNAddress::GetLocalIp(big, sizeof(big));
  QNAddress a;
  EXPECT_TRUE(a.GetByName(big)) << big;
  char small[4];
  QNAddress::GetLocalIp(small, sizeof(small));
  // The shortest dotted address has seven characters, so a buffer of 4 always ends up with three
  // and the terminator.
  EXPECT_EQ(std::strlen(small), 3u);
}

// The layer's local address, GetLocalIp and the ini tree's renumbering share
// one lookup, so they agree even on a host that maps its own name to
// 127.0.1.1.
TEST(QNAddress, LocalAddressIsOneAnswerEverywhere) {
  struct Case {
    const char* what;
    std::vector<uint32_t> byName, adapters;
    const char* local;     // qnGetLocalAddress
    const char* localIp;   // GetLocalIp
    const char* renumber;  // QInfo::GetHost of "+5"
  } cases[] = {
      {"name maps to 127.0.1.1", {0x7F000101}, {0xC0000207}, "192.0.2.7", "192.0.2.7", "192.0.2.5"},
      {"name maps to a network address", {0x0A010203}, {0xC0000207}, "10.1.2.3", "10.1.2.3", "10.1.2.5"},
      {"no network address", {0x7F000101}, {}, "127.0.0.1", "0.0.0.0", "127.0.0.5"},
  };
  for (const Case& c : cases) {
    // The fake host has to be in place before qnInit, because the layer's local address is settled
    // when it starts.
    testkit::FakeLocalHost host(c.byName, c.adapters);
    ReportCapture reports;
    // If the layer were still up from an earlier test, qnInit would return false and keep the old
    // address.
    qnExit();
    ASSERT_TRUE(qnInit());
    EXPECT_STREQ(qnGetLocalAddress()->ToString(), c.local) << c.what;
    EXPECT_STREQ(qnGetLocalAddress()->GetHostName(), "testhost") << c.what;
    char ip[32];
    QNAddress::GetLocalIp(ip, sizeof(ip));
    EXPECT_STREQ(ip, c.localIp) << c.what;
    EXPECT_EQ(reports.Warned("QNAddress::GetLocalIp() failed to gethostbyname()"),
              std::string(c.localIp) == "0.0.0.0")
        << c.what;
    QInfo info("", QInfo::QUIET);
    // 8 is the length of the text with its newline.
    info.ReadText("peer=+5\n", 8);
    char peer[32];
    EXPECT_TRUE(info.GetHost("peer", peer, sizeof(peer)));
    EXPECT_STREQ(peer, c.renumber) << c.what;
  }
  // Stops the layer so that later tests do not inherit an address from the fake host.
  qnExit();
}

TEST(QNMAC, TextFormRoundTrips) {
  QNMAC m;
  const uint8_t b[6] = {0x00, 0x1B, 0x21, 0xA0, 0xFF, 0x7F};
  std::memcpy(m.b, b, 6);
  // Seventeen characters and the terminator.
  char text[18];
  EXPECT_STREQ(m.ToString(text, sizeof(text)), "00-1b-21-a0-ff-7f");
  QNMAC back;
  EXPECT_TRUE(back.Parse("00-1b-21-a0-ff-7f"));
  EXPECT_TRUE(back == m);
  EXPECT_TRUE(back.Parse("00-1B-21-A0-FF-7F"));
  EXPECT_TRUE(back == m);
}

// Strict parsing wants the MAC and nothing after it; otherwise text may follow, as in an ini value
// with a comment behind it.
TEST(QNMAC, ParseNeverReadsPastAShortTextAndLeavesTheBytesOnFailure) {
  const struct {
    const char* text;
    bool strict, ok;
  } cases[] = {
      {"00-1b-21-a0-ff-7f", true, true},           {"00-1b-21-a0-ff-7f ", true, false},  // strict: exactly 17
      {"00-1b-21-a0-ff-7f ; office", false, true}, {"00-1b-21", false, false},          {"", false, false},
      {"00-1b-21-a0-ff-7", false, false},          {"00-1b-21-a0-ff-zz", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QNMAC m;
    // A known filler reveals partial writes. The text ending in "zz" has five good bytes before
    // the bad one, so Parse may store nothing until all six are read.
    std::memset(m.b, 0x55, 6);
    // The text sits at the very end of a heap block: a read past its
    // terminator is caught by the address sanitizer in the fuzz build.
    std::string copy = c.text;
    EXPECT_EQ(m.Parse(copy.c_str(), c.strict), c.ok);
    if (!c.ok) {
      for (uint8_t x : m.b) EXPECT_EQ(x, 0x55);
    }
  }
}

// Makes a distinct MAC for each i below 65536 by putting its low 16 bits in the last two bytes.
// The fixed first byte keeps these clear of the placeholder patterns tried below.
QNMAC Mac(int i) {
  QNMAC m;
  const uint8_t b[6] = {0x02, 0x00, 0x00, 0x00, uint8_t(i >> 8), uint8_t(i)};
  std::memcpy(m.b, b, 6);
  return m;
}

TEST(QNMACList, KeepsThirtyDistinctAdaptersAndWarnsOnceAboutTheRest) {
  ReportCapture reports;
  // Built with false, the list starts empty, so the counts below do not depend on the adapters of
  // the machine.
  QNMACList list(false);
  for (int i = 1; i <= 35; i++) list.Add(Mac(i));
  EXPECT_EQ(list.GetCount(), 30);
  EXPECT_TRUE(list.Contains(Mac(30)));
  EXPECT_FALSE(list.Contains(Mac(31)));
  // Five additions, 31 to 35, are refused, yet only one warning may come out.
  EXPECT_EQ(reports.Total(), 1) << reports.All();
  EXPECT_TRUE(reports.Reported("Too many network adapters found (max=30)"));
}

TEST(QNMACList, SkipsDuplicatesAndPlaceholderAddresses) {
  QNMACList list(false);
  EXPECT_TRUE(list.Add(Mac(1)));
  EXPECT_FALSE(list.Add(Mac(1)));
  const uint8_t placeholders[][6] = {
      {0, 0, 0, 0, 0, 0}, {'D', 'E', 'S', 'T', 0, 1}, {'~', 1, 2, 3, 4, 5}, {'D', 0x7F, 1, 2, 3, 4}};
  for (const auto& p : placeholders) {
    QNMAC m;
    std::memcpy(m.b, p, 6);
    // Add answers false for a placeholder just as for a duplicate, and the count below shows that
    // neither took a slot.
    EXPECT_FALSE(list.Add(m));
  }
  EXPECT_EQ(list.GetCount(), 1);
}

// The content depends on the machine, so only general rules are checked; with no adapters the loop
// simply does not run.
TEST(QNMACList, HostWalkListsOnlyDistinctNonZeroAddresses) {
  QNMACList list;
  EXPECT_LE(list.GetCount(), QNMACList::MAX_MACS);
  for (int i = 0; i < list.GetCount(); i++) {
    QNMAC zero;
    EXPECT_FALSE(list.Get(i) == zero);
    for (int j = 0; j < i; j++) EXPECT_FALSE(list.Get(i) == list.Get(j));
  }
}

// An error number of 0 is still shown: only the two listed errors silence the reporter, not the
// lack of an error.
TEST(QNet, ReporterIsSilentForWouldBlockAndHostUnreachableOnly) {
  const struct {
    int err;
    bool shown;
  } cases[] = {{QN_ERR_WOULDBLOCK, false}, {QN_ERR_HOSTUNREACH, false}, {10061, true}, {0, true}};
  for (const auto& c : cases) {
    ReportCapture reports;
    qnSetLastError(c.err);
    qnReportError("socket %s", "trouble");
    EXPECT_EQ(reports.Reported("[QN] socket trouble (" + std::to_string(c.err) + ")"), c.shown) << c.err;
  }
  // The last error outlives the test, and a silencing value left in it could swallow reports in
  // later ones.
  qnSetLastError(0);
}

TEST(QNet, ErrnoMapsToTheNumbersTheReportsShow) {
  // Both names are checked because POSIX lets them differ, though on Linux they are the same
  // number.
  EXPECT_EQ(qnMapErrno(EAGAIN), QN_ERR_WOULDBLOCK);
  EXPECT_EQ(qnMapErrno(EWOULDBLOCK), QN_ERR_WOULDBLOCK);
  EXPECT_EQ(qnMapErrno(EHOSTUNREACH), QN_ERR_HOSTUNREACH);
  EXPECT_EQ(qnMapErrno(ECONNREFUSED), 10061);
}

TEST(QNet, InitTwiceStartsOnceAndExitAllowsAFreshStart) {
  // An earlier test may have left the layer running, and then the first qnInit would return false.
  qnExit();
  EXPECT_TRUE(qnInit());
  EXPECT_FALSE(qnInit());
  EXPECT_TRUE(qnIsInitialized());
  EXPECT_NE(qnGetLocalAddress(), nullptr);
  EXPECT_NE(qnGetMACList(), nullptr);
  int32_t t0 = qnGetTime();
  EXPECT_GE(t0, 0);
  qnAdjustTime(5000);
  // A lower bound only, because real time goes on between the two readings.
  EXPECT_GE(qnGetTime(), t0 + 5000);
  qnExit();
  EXPECT_FALSE(qnIsInitialized());
  EXPECT_TRUE(qnInit());
  EXPECT_LT(qnGetTime(), 5000) << "a fresh start restarts the clock";
}

// The network time is the reading of qnClock, a QTimer that users may stop
// and set as any timer; the local address is qnLocalAddress.
TEST(QNet, ClockAndLocalAddressAreTheLayersOwnObjects) {
  // Static so that the lambda can read it without a capture; the tests move time by changing it.
  static uint32_t now = 1000;
  // Installed before qnInit, so the layer's timer takes its starting point from the fake clock. It
  // then reads 1250 - 1000 = 250, free of real time.
  QTimer::SetClock([] { return now; });
  qnExit();
  EXPECT_EQ(qnClock, nullptr);
  EXPECT_EQ(qnGetTime(), 0);
  ASSERT_TRUE(qnInit());
  ASSERT_NE(qnClock, nullptr);
  EXPECT_TRUE(qnClock->IsRunning());
  EXPECT_EQ(qnLocalAddress, qnGetLocalAddress());
  ASSERT_NE(qnLocalAddress, nullptr);
  now += 250;
  EXPECT_EQ(qnClock->GetMilliSeconds(), 250);
  EXPECT_EQ(qnGetTime(), 250);
  // Stopped and set to a simulated time, it stamps that time.
  qnClock->Stop();
  // The adjustment is relative: at a reading of 250 it adds 59750 to reach 60000. The 500 ms that
  // pass afterwards must not count, as the timer is stopped.
  qnClock->AdjustMilliSeconds(60000 - qnClock->GetMilliSeconds());
  now += 500;
  EXPECT_EQ(qnGetTime(), 60000);
  qnAdjustTime(7);
  EXPECT_EQ(qnClock->GetMilliSeconds(), 60007);
  const QNAddress* local = qnLocalAddress;
  qnExit();
  EXPECT_EQ(qnClock, nullptr);
  EXPECT_EQ(qnLocalAddress, local);  // kept until the next start
  // The fake clock is removed before the restart, so the layer does not start on a time that
  // stands still for later tests.
  QTimer::SetClock(nullptr);
  qnInit();
}

// EXPECT_EXIT runs the block in a child process, so QExit does not end the test program. The hook
// prints to stderr because that is the stream the expected text is matched against.
TEST(QNetDeathTest, QExitShutsTheStartedLayerDown) {
  // A hook registered after the layer's start runs after its shut-down.
  EXPECT_EXIT(
      {
        qnInit();
        QAddExitHook([] { std::fputs(qnIsInitialized() ? "layer still up\n" : "layer down\n", stderr); });
        QExit(0);
      },
      ::testing::ExitedWithCode(0), "layer down");
}

}  // namespace
