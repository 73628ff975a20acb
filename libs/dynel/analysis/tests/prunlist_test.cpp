// Runs and laps: the run limit, runs from files (also unreadable ones), live
// runs from datagrams of a stand-in source (magic, version, times past the
// buffer, draining), and cutting runs into laps.
#include <dynel/plaplist.h>
#include <dynel/plivepacket.h>
#include <dynel/plivesource.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qbytewriter.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// The directory of the sample files, given by the build as a macro.
const std::string kData = VT_TEST_DATA;

// Builds a datagram by hand from byte offsets, without PLivePacket, so that its Parse() and
// Write() are tested against a separate layout. The last two parameters let a test spoil the
// header.
std::vector<uint8_t> Packet(int timeMs, float speed, int gear = 3, int32_t version = PLivePacket::VERSION,
                            const char* magic = "DSHD") {
  // Zero-filled, so fields not set below read as 0 and whole packets can be compared byte for
  // byte.
  std::vector<uint8_t> p(PLiveSource::PACKET_BYTES, 0);
  // Four bytes only: the magic has no terminating zero in the packet.
  std::memcpy(p.data(), magic, 4);
  QByteWriter::U32LE(&p[4], uint32_t(version));
  QByteWriter::U32LE(&p[8], uint32_t(gear));
  QByteWriter w(p.data(), p.size());
  // The writer moves on by four bytes with each float, so seeks are needed only where fields are
  // skipped: speed at 16, the two accelerations at 24 and 28.
  w.Seek(16);
  w.F32LE(speed);
  w.Seek(24);
  w.F32LE(1.5f);   // lateral
  w.F32LE(-2.0f);  // longitudinal
  // A negative time keeps its bits through the cast and is read back as negative, which the test
  // of times before 0 relies on.
  QByteWriter::U32LE(&p[60], uint32_t(timeMs));
  // Throttle, brakes and clutch follow each other at 76, 80 and 84.
  w.Seek(76);
  w.F32LE(0.75f);
  w.F32LE(0.25f);
  w.F32LE(0.5f);
  return p;
}

// Datagrams handed out in order, then none.
class RunQueueSource : public PLiveSource {
 public:
  explicit RunQueueSource(int port_) : port(port_) {}
  // Copies a full packet into the caller's buffer, which has to hold PACKET_BYTES. False means
  // nothing is waiting and ends the draining in UpdateLive().
  bool Receive(uint8_t* packet) override {
    if (queue.empty()) return false;
    std::memcpy(packet, queue.front().data(), PACKET_BYTES);
    queue.pop_front();
    return true;
  }
  int GetPort() const override { return port; }
  std::deque<std::vector<uint8_t>> queue;
  int port;
};

// The source made last, not owned here: the run holds it, so the pointer is good only while that
// run lives.
RunQueueSource* g_lastSource = nullptr;

std::unique_ptr<PLiveSource> MakeQueue(int port) {
  auto s = std::make_unique<RunQueueSource>(port);
  // Taken before the return, which gives the ownership away.
  g_lastSource = s.get();
  return s;
}

// A recorded run whose lap signal holds the given values, 10 s apart.
PRun* RecordedRun(PRunList& runs, const char* name, std::vector<float> laps) {
  PRun* run = runs.AddRun(name);
  PSignal* lap = run->GetSignals()->AddSignal("lap", PSignal::LAP, int(laps.size()));
  // Sample i lies at 10 * i seconds, from which the lap times in the tests follow.
  lap->SetTimeStep(10);
  for (size_t i = 0; i < laps.size(); i++) lap->GetSamples()[i] = laps[i];
  lap->SetCount(int(laps.size()));
  return run;
}

}  // namespace

TEST(PRunList, RunsUpToTenAndTheirLookups) {
  ReportCapture reports;
  PRunList runs;
  // The same name is used each time: names need not be unique.
  for (int i = 0; i < PRunList::MAX_RUN; i++) ASSERT_NE(runs.AddRun("r"), nullptr);
  EXPECT_EQ(runs.AddRun("r"), nullptr);
  EXPECT_TRUE(reports.Warned("PRunList:AddRun(); out of runs"));
  EXPECT_EQ(runs.GetSelected(), nullptr);
  // With two runs selected the lower index wins, 4 before 6.
  runs.GetRun(4)->flags |= PRun::SELECTED;
  runs.GetRun(6)->flags |= PRun::SELECTED;
  EXPECT_EQ(runs.GetSelected(), runs.GetRun(4));
}

TEST(PRunList, RunsFromFiles) {
  ReportCapture reports;
  PRunList runs;
  const std::string path = kData + "/run.vtd";
  PRun* run = runs.AddRunFromFile(path.c_str());
  EXPECT_STREQ(run->GetName(), path.c_str());
  EXPECT_EQ(run->GetSignals()->GetSignalCount(), 3);
  // A file of another format still gives a run, only one without signals; callers can't tell a
  // failed load from a null result.
  PRun* bad = runs.AddRunFromFile((kData + "/run_darab.txt").c_str());
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->GetSignals()->GetSignalCount(), 0);
  EXPECT_TRUE(reports.Warned("unknown file header"));
}

TEST(PRunList, LiveRunsHoldDatagramsUpToTheirTime) {
  ReportCapture reports;
  PRunList runs;
  PRun* run = runs.AddLiveRun("Live run", 5010, MakeQueue);
  // Fetched right away, as the next live run would replace it.
  RunQueueSource* src = g_lastSource;
  ASSERT_NE(run->GetLiveSource(), nullptr);
  EXPECT_EQ(runs.FindByLivePort(5010), run);
  EXPECT_EQ(runs.FindByLivePort(5011), nullptr);
  PSignals* set = run->GetSignals();
  ASSERT_EQ(set->GetSignalCount(), 13);
  // 360,000 samples of 0.1 s make the 36,000 s, ten hours, that a live run can hold.
  EXPECT_EQ(set->GetSignal(0)->GetCapacity(), 360000);

  EXPECT_FALSE(run->UpdateLive());  // nothing waiting
  const PSignal* v = set->FindSignal(PSignal::VELOCITY);
  EXPECT_EQ(v->GetCount(), 0) << "no data: nothing recorded";
  EXPECT_EQ(v->GetEndTime(), 0);
  // Time 200 ms is index 2. A datagram fills the samples from the held index up to its own, and at
  // first there is no held index.
  src->queue.push_back(Packet(200, 10));  // the first only holds (index 2)
  EXPECT_TRUE(run->UpdateLive());
  EXPECT_FLOAT_EQ(run->GetLiveTime(), 0.2f);
  EXPECT_EQ(v->GetSample(2), 0);
  // Two waiting datagrams are both taken in one frame.
  src->queue.push_back(Packet(500, 20, 4));
  src->queue.push_back(Packet(700, 30, 5));
  EXPECT_TRUE(run->UpdateLive());
  EXPECT_TRUE(src->queue.empty());
  // The datagram at 500 ms puts 20 in samples 2 to 4, the one at 700 ms puts 30 in 5 and 6. Sample
  // 7 waits for the next one.
  const float want[] = {0, 0, 20, 20, 20, 30, 30, 0};
  for (int i = 0; i < 8; i++) EXPECT_EQ(v->GetSample(i), want[i]) << i;
  // The span is that of the data received (up to the held 0.7 s), not the
  // buffer's 36,000 s.
  EXPECT_EQ(v->GetCount(), 7);
  EXPECT_FLOAT_EQ(v->GetEndTime(), 0.7f);
  // Sample 4 was filled by the datagram at 500 ms, which carried gear 4; the values below are the
  // constants in Packet().
  EXPECT_EQ(set->FindSignal(PSignal::GEAR)->GetSample(4), 4);
  EXPECT_EQ(set->FindSignal(PSignal::THROTTLE)->GetSample(4), 0.75f);
  EXPECT_EQ(set->FindSignal(PSignal::BRAKES)->GetSample(4), 0.25f);
  EXPECT_EQ(set->FindSignal(PSignal::CLUTCH)->GetSample(4), 0.5f);
  EXPECT_EQ(set->FindSignal(PSignal::ACC_X)->GetSample(4), 1.5f);
  EXPECT_EQ(set->FindSignal(PSignal::ACC_Z)->GetSample(4), -2.0f);

  // Past the buffer (more than 36,000 s), before 0, or not a live-data
  // datagram: nothing changes.
  src->queue.push_back(Packet(36000 * 1000 + 500, 99));
  src->queue.push_back(Packet(-100, 99));
  src->queue.push_back(Packet(900, 99, 3, 4099));
  src->queue.push_back(Packet(900, 99, 3, PLivePacket::VERSION, "DSHX"));
  // One call takes the four datagrams and uses none, so it reports no change.
  EXPECT_FALSE(run->UpdateLive());
  // Only the wrong version and the wrong magic are reported; the two bad times are dropped without
  // this warning.
  EXPECT_EQ(reports.Count("PRun:UpdateLive(); not a live-data packet"), 2);
  // Had a datagram at 900 ms been accepted, samples 7 and 8 would hold 99.
  for (int i = 7; i < 12; i++) EXPECT_EQ(v->GetSample(i), 0) << i;
  // The last sample of the buffer: a time past the end must not be clamped onto it and fill
  // everything before.
  EXPECT_EQ(v->GetSample(359999), 0);
}

TEST(PLivePacket, ParsesOnlyItsOwnSizeMagicAndVersion) {
  PLivePacket p;
  std::vector<uint8_t> ok = Packet(1234, 42.5f, 2);
  ASSERT_TRUE(p.Parse(ok.data(), ok.size()));
  EXPECT_EQ(p.timeMs, 1234);
  EXPECT_EQ(p.speed, 42.5f);
  EXPECT_EQ(p.gear, 2);
  // One byte short is already refused, though the fields themselves would still fit.
  EXPECT_FALSE(p.Parse(ok.data(), ok.size() - 1));
  // A null pointer is refused as well, even when a size comes with it.
  EXPECT_FALSE(p.Parse(nullptr, 164));
}

TEST(PLapList, CutsRecordedRunsIntoLaps) {
  ReportCapture reports;
  PRunList runs;
  PLapList laps;
  // The values change at 20, 50 and 70 s. -1 is the time before the start line, and lap value 0 is
  // shown as "lap 1".
  laps.AddLapsOfRun(RecordedRun(runs, "a.vtd", {-1, -1, 0, 0, 0, 1, 1, 2}));
  ASSERT_EQ(laps.GetCount(), 4);
  const char* names[] = {"a.vtd / before start", "a.vtd / lap 1", "a.vtd / lap 2", "a.vtd / lap 3"};
  // A lap ends where the next begins. The last one ends at the last sample, so lap 3, with a
  // single sample at 70 s, has no length.
  const float starts[] = {0, 20, 50, 70}, ends[] = {20, 50, 70, 70};
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(laps.GetLap(i)->name.cstr(), names[i]);
    EXPECT_EQ(laps.GetLap(i)->lap, i - 1);
    EXPECT_FLOAT_EQ(laps.GetLap(i)->start, starts[i]) << i;
    EXPECT_FLOAT_EQ(laps.GetLap(i)->end, ends[i]) << i;
    // Rows of the list are 20 pixels apart.
    EXPECT_EQ(laps.GetLap(i)->boxY, 20 * i);
  }
  // A lap missing in the middle ends the cutting there.
  laps.AddLapsOfRun(RecordedRun(runs, "b.vtd", {0, 0, 2, 2, 3}));
  // Only lap 0 of this run is added, 4 + 1 = 5: value 1 is missing, so 2 and 3 are not looked at.
  // A missing -1 does not stop the cutting.
  EXPECT_EQ(laps.GetCount(), 5);
  laps.AddLapsOfRun(runs.AddRun("nolap.vtd"));
  EXPECT_TRUE(reports.Warned("AddLapsOfRun(); no 'lap' signal - no laps added to list"));
  // Neither value is a usable lap number. They must not give laps or keep the search going.
  laps.AddLapsOfRun(RecordedRun(runs, "nan.vtd", {NAN, 1e30f}));
  EXPECT_EQ(laps.GetCount(), 5);
}

TEST(PLapList, LiveLapsTheLimitAndTheLongestCheckedLap) {
  ReportCapture reports;
  PRunList runs;
  PLapList laps;
  // A live run has no finished laps to cut; it gets one entry of a fixed 170 s, named after its
  // port.
  laps.AddLapsOfRun(runs.AddLiveRun("Live run", 5020, MakeQueue));
  ASSERT_EQ(laps.GetCount(), 1);
  EXPECT_STREQ(laps.GetLap(0)->name.cstr(), "Live lap (UDP port 5020)");
  EXPECT_FLOAT_EQ(laps.GetLap(0)->end, 170);
  // Laps count only when checked, and the live one is not.
  EXPECT_EQ(laps.GetLongestLap(), 0);
  // 120 laps of one sample each, more than the list takes along with the live lap. Those that fit
  // are kept.
  std::vector<float> many;
  for (int i = 0; i < 120; i++) many.push_back(float(i));
  laps.AddLapsOfRun(RecordedRun(runs, "long.vtd", many));
  EXPECT_EQ(laps.GetCount(), PLapList::MAX_LAP);
  EXPECT_TRUE(reports.Warned("PLapList:AddLapsOfRun(); out of lap space"));

  PLapList two;
  // Nine samples of lap 0 and eleven of lap 1, 10 s apart: lap 0 lasts from 0 to 90 s, lap 1 from
  // 90 to 190 s.
  two.AddLapsOfRun(RecordedRun(runs, "c.vtd", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  two.GetLap(0)->flags |= PLap::CHECKED;
  EXPECT_FLOAT_EQ(two.GetLongestLap(), 90);
  two.GetLap(1)->flags |= PLap::CHECKED;
  EXPECT_FLOAT_EQ(two.GetLongestLap(), 100);  // to the last sample's time
}

TEST(PLivePacket, WritesTheBytesItParses) {
  PLivePacket p;
  p.gear = 4;
  p.speed = 31.5f;
  p.accLateral = 1.5f;
  p.accLongitudinal = -2;
  p.timeMs = 123456;
  p.throttle = 0.75f;
  p.brakes = 0.25f;
  p.clutch = 0.5f;
  uint8_t bytes[PLiveSource::PACKET_BYTES];
  // Any byte that Write() left alone would keep 0xAA and differ from the zero-filled packet below,
  // so the unused fields are tested too.
  std::memset(bytes, 0xAA, sizeof(bytes));
  p.Write(bytes);
  // The accelerations and pedals set above are the constants in Packet(), which is why the whole
  // packets can be equal.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(bytes)), Packet(123456, 31.5f, 4));
  PLivePacket back;
  ASSERT_TRUE(back.Parse(bytes, sizeof(bytes)));
  EXPECT_EQ(back.gear, 4);
  EXPECT_EQ(back.speed, 31.5f);
  EXPECT_EQ(back.accLongitudinal, -2);
  EXPECT_EQ(back.timeMs, 123456);
  EXPECT_EQ(back.clutch, 0.5f);
}
