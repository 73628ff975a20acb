// Ghost laps: keys recorded at the interval, playback between keys and
// holding the last one, the ghost file and what a bad file must not change,
// and the set of three ghosts with its files inside the track's folder.
#include <engine/session/vghost.h>
#include <engine/session/vghostset.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qbytewriter.h>
#include <tessel/qos.h>

namespace {

// Each position axis and each suspension value is a different function of x, so swapped fields
// show up in a comparison. For x = 20 the position is (20, 40, -20) and suspension[3] is 20.4. The
// orientation keeps its default.
VGhostKey KeyAt(float x, int32_t flags = 0) {
  VGhostKey k;
  k.position.Set(x, 2 * x, -x);
  k.flags = flags;
  for (int s = 0; s < 4; s++) k.suspension[s] = 0.1f * float(s + 1) + x;
  k.roadPosition = 0.25f;
  return k;
}

// A ghost of n keys at x = 0, 10, 20, ...
void Fill(VGhost* g, int n) {
  // Times are multiples of the ghost's own interval, so key i lands at index i whatever the
  // interval is. Set the interval before filling. The flags alternate 0, 1, 0 and so on.
  for (int i = 0; i < n; i++) g->Record(i * g->GetInterval(), KeyAt(float(i) * 10, i % 2));
}

// The bytes of a ghost file with a given header.
std::vector<uint8_t> FileBytes(const char* magic, int version, int count, int lapTime, const char* data,
                               int keysWritten) {
  // The header takes 20 bytes and each key 13 values of 4 bytes, 52 in all. The first value of a
  // key, its x, is the key's number. count is what the header claims and keysWritten what really
  // follows, so a file can be made to end too early.
  std::vector<uint8_t> out;
  QByteWriter w(&out);
  w.Write(magic, 4);
  w.U32LE(uint32_t(version));
  w.U32LE(uint32_t(count));
  w.U32LE(uint32_t(lapTime));
  w.Write(data, 4);
  for (int i = 0; i < keysWritten; i++) {
    w.F32LE(float(i));
    for (int f = 0; f < 12; f++) w.F32LE(0);
  }
  return out;
}

}  // namespace

TEST(VGhost, RecordsAtTheKeyIntervalAndDropsKeysBeyondTheLast) {
  VGhost g;
  EXPECT_EQ(g.GetInterval(), 100);
  EXPECT_TRUE(g.IsVisible());
  EXPECT_TRUE(g.IsKeyTime(0));
  EXPECT_TRUE(g.IsKeyTime(300));
  EXPECT_FALSE(g.IsKeyTime(301));
  // 250 / 100 gives index 2, and the count is the highest index plus one, though keys 0 and 1 were
  // not recorded yet.
  g.Record(250, KeyAt(1));  // index 2
  EXPECT_EQ(g.GetKeyCount(), 3);
  g.Record(0, KeyAt(0));
  EXPECT_EQ(g.GetKeyCount(), 3) << "an earlier key does not shrink the count";
  // A lap of exactly 6000 keys fits; the key at 600,000 ms is refused.
  g.Record(599999, KeyAt(5));
  // 599999 / 100 is 5999, the last valid index.
  EXPECT_EQ(g.GetKeyCount(), VGhost::MAX_KEYS);
  ReportCapture rc;
  // Index 6000 is one past the end, and a negative time has no index. Both are dropped with a
  // warning and leave the count alone.
  g.Record(600000, KeyAt(6));
  g.Record(-100, KeyAt(7));
  EXPECT_TRUE(rc.Warned("VGhost:Record(t 600000); out of keys"));
  EXPECT_TRUE(rc.Warned("VGhost:Record(t -100); out of keys"));
  EXPECT_EQ(g.GetKeyCount(), VGhost::MAX_KEYS);
  g.Clear();
  EXPECT_EQ(g.GetKeyCount(), 0);
  EXPECT_EQ(g.GetLapTime(), 0);
}

TEST(VGhost, PlaybackInterpolatesAndHoldsTheLastKey) {
  VGhost g;
  VGhostKey k;
  g.Interpolate(500, &k);  // empty: the neutral key
  EXPECT_EQ(k.position.x, 0);
  EXPECT_EQ(k.orientation.w, 1);
  EXPECT_EQ(k.roadPosition, 0.5f);
  Fill(&g, 3);  // keys at 0, 100, 200 ms: x 0, 10, 20; flags 0, 1, 0
  DQuaternion turned;
  turned.FromAxisAngle(DVector3(0, 1, 0), 1.0f);
  VGhostKey last = KeyAt(20);
  last.orientation = turned;
  // Overwrites the key at index 2 with the same position but a turned orientation, so the count
  // stays 3 and only the last segment rotates.
  g.Record(200, last);
  // Positions are linear between neighbouring keys: at 149 ms it is 10 + 0.49 * 10 = 14.9. Flags
  // cannot be blended, so they come from the nearer key; at 50 ms, exactly half-way, the earlier
  // key wins, and at 51 ms the later one. From 200 ms on the last key holds.
  const struct {
    int t;
    float x;
    int flags;
  } cases[] = {{0, 0, 0},       {50, 5, 0},   {51, 5.1f, 1}, {100, 10, 1},  {149, 14.9f, 1},
               {175, 17.5f, 0}, {200, 20, 0}, {260, 20, 0},  {99999, 20, 0}};
  for (const auto& c : cases) {
    g.Interpolate(c.t, &k);
    EXPECT_NEAR(k.position.x, c.x, 1e-4) << c.t;
    EXPECT_NEAR(k.position.y, 2 * c.x, 1e-4) << c.t;
    EXPECT_NEAR(k.suspension[3], 0.4f + c.x, 1e-4) << c.t;
    EXPECT_EQ(k.flags, c.flags) << c.t;
  }
  // Half-way to the turned key: half the turn.
  g.Interpolate(150, &k);
  DVector3 axis;
  float degrees = 0;
  k.orientation.ToAxisAngle(&axis, &degrees);
  // The turn was given as 1 radian but is read back in degrees, so half of it is about 28.65.
  EXPECT_NEAR(degrees, 0.5 * 180 / M_PI, 0.05);
  // The time offset moves the playback.
  g.SetTimeOffset(100);
  // The offset is added to the asked time: 0 + 100 lands on key 1, where x is 10.
  g.Interpolate(0, &k);
  EXPECT_NEAR(k.position.x, 10, 1e-4);
}

// An offset from the main settings may be anything: far beyond the lap the
// last key holds, far before it the neutral key, however large the sum.
TEST(VGhost, ATimeOffsetOfAnySizeStaysOnTheLap) {
  VGhost g;
  Fill(&g, 3);  // x 0, 10, 20
  // Several of these sums do not fit in an int, for example INT_MAX + INT_MAX, so the addition
  // must not be done in int. The last case has two huge values that nearly cancel: the sum is
  // exactly 50, which gives x = 5, so limiting either value beforehand would fail it.
  const struct {
    int offset, t;
    float x;
  } cases[] = {
      {100, 50, 15},      {-100, 250, 15},       {INT_MAX, 1000, 20},    {INT_MAX, INT_MAX, 20},
      {INT_MIN, 1000, 0}, {INT_MIN, INT_MIN, 0}, {-INT_MAX, INT_MAX, 0}, {INT_MAX - 150, -INT_MAX + 200, 5},
  };
  for (const auto& c : cases) {
    g.SetTimeOffset(c.offset);
    VGhostKey k;
    g.Interpolate(c.t, &k);
    EXPECT_NEAR(k.position.x, c.x, 1e-4) << c.offset << " " << c.t;
  }
}

TEST(VGhost, CopyTakesKeysIntervalAndLapTime) {
  VGhost a, b;
  // Set before Fill, which spaces its keys by the interval: 0, 50, 100 and 150 ms.
  a.SetInterval(50);
  Fill(&a, 4);
  a.SetLapTime(81234);
  b.CopyFrom(a);
  EXPECT_EQ(b.GetKeyCount(), 4);
  EXPECT_EQ(b.GetInterval(), 50);
  EXPECT_EQ(b.GetLapTime(), 81234);
  EXPECT_EQ(b.GetKeyAt(3).position.x, 30);
}

TEST(VGhost, AFileRoundTripsItsKeysAndLapTime) {
  testkit::TempDir dir{true};
  VGhost g;
  Fill(&g, 5);
  g.SetLapTime(65432);
  ASSERT_TRUE(g.Save("lap.ghost"));
  const std::vector<uint8_t> bytes = testkit::ReadFileBytes("lap.ghost");
  ASSERT_EQ(bytes.size(), 20u + 5 * 52);
  // Version 1 and count 5 as little-endian words. Bytes 12 to 15 hold the lap time, which is
  // checked through Load below.
  EXPECT_EQ(std::memcmp(bytes.data(), "GHST\1\0\0\0\5\0\0\0", 12), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 16, "DATA", 4), 0);
  VGhost h;
  // A value other than the default 100, so that a Load which reset the interval would be noticed.
  h.SetInterval(250);
  ASSERT_TRUE(h.Load("lap.ghost"));
  EXPECT_EQ(h.GetKeyCount(), 5);
  EXPECT_EQ(h.GetLapTime(), 65432);
  EXPECT_EQ(h.GetInterval(), 250) << "the interval is not in the file";
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(h.GetKeyAt(i).position.x, g.GetKeyAt(i).position.x);
    EXPECT_EQ(h.GetKeyAt(i).flags, g.GetKeyAt(i).flags);
    EXPECT_EQ(h.GetKeyAt(i).suspension[2], g.GetKeyAt(i).suspension[2]);
    EXPECT_EQ(h.GetKeyAt(i).roadPosition, 0.25f);
  }
  ReportCapture rc;
  // Save does not create missing folders; it warns and returns false.
  EXPECT_FALSE(g.Save("no/such/folder/x.ghost"));
  EXPECT_TRUE(rc.Warned("VGhost:Save(no/such/folder/x.ghost); can't open"));
}

TEST(VGhost, ABadFileLeavesTheGhostAsItWas) {
  // Each case breaks one check. The last two carry a valid header with lap time 777, so a loader
  // that stored the lap time or count before it had checked the DATA mark and the length of the
  // keys would fail here.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;
  } cases[] = {
      {"empty", {}, "VGhost:Load(f); no GHST header. Not a ghost file?"},
      {"magic", FileBytes("GHSX", 1, 1, 5, "DATA", 1), "VGhost:Load(f); no GHST header. Not a ghost file?"},
      {"version", FileBytes("GHST", 2, 1, 5, "DATA", 1), "VGhost:Load(f); version mismatch; 2 vs wanted 1"},
      {"negative count", FileBytes("GHST", 1, -3, 5, "DATA", 0), "VGhost:Load(f); bad key count -3"},
      {"no DATA", FileBytes("GHST", 1, 1, 777, "DATX", 1),
       "VGhost:Load(f); no DATA chunk. Not a ghost file?"},
      {"short", FileBytes("GHST", 1, 3, 777, "DATA", 2), "VGhost:Load(f); file ends before its 3 keys"},
  };
  for (const auto& c : cases) {
    // A fresh ghost with two keys and a known lap time for each case, so one case cannot hide
    // damage done by another.
    VGhost g;
    Fill(&g, 2);
    g.SetLapTime(4242);
    ReportCapture rc;
    EXPECT_FALSE(g.LoadFromMemory(c.bytes.data(), c.bytes.size(), "f")) << c.what;
    EXPECT_TRUE(rc.Warned(c.warning)) << c.what;
    EXPECT_EQ(g.GetKeyCount(), 2) << c.what;
    EXPECT_EQ(g.GetLapTime(), 4242) << c.what;
    EXPECT_EQ(g.GetKeyAt(1).position.x, 10) << c.what;
  }
  // A missing file fails the first check.
  testkit::TempDir dir{true};
  VGhost g;
  ReportCapture rc;
  // A file that cannot be read ends in the same warning as an empty one.
  EXPECT_FALSE(g.Load("missing.ghost"));
  EXPECT_TRUE(rc.Warned("VGhost:Load(missing.ghost); no GHST header. Not a ghost file?"));
}

TEST(VGhost, AFileOfTooManyKeysLoadsTheFirst6000) {
  // All 7000 keys are really present, so only the limit cuts the load, not the length check. As x
  // is the key's number, 5999 in the last slot shows that the first keys were kept.
  const std::vector<uint8_t> bytes = FileBytes("GHST", 1, 7000, 1000, "DATA", 7000);
  VGhost g;
  ReportCapture rc;
  ASSERT_TRUE(g.LoadFromMemory(bytes.data(), bytes.size(), "big"));
  EXPECT_TRUE(rc.Warned("VGhost:Load(big); too many keys in file. Max=6000"));
  EXPECT_EQ(g.GetKeyCount(), 6000);
  EXPECT_EQ(g.GetKeyAt(5999).position.x, 5999);
}

// A car whose replay state the ghost reads and sets.
TEST(VGhost, KeysComeFromAndGoToTheCarsBody) {
  VSceneCar car;
  car.position.Set(1, 2, 3);
  VGhostKey k;
  VGhost::GetKey(&car, &k);
  EXPECT_EQ(k.position.z, 3);
  EXPECT_EQ(k.orientation.w, 1);
  EXPECT_EQ(k.flags, 0);
  EXPECT_EQ(k.roadPosition, 0.5f);
  VGhostKey to = KeyAt(4);
  // A new car has the identity orientation, so the quarter turn, given in radians, must reach the
  // rotation matrix through Apply.
  to.orientation.FromAxisAngle(DVector3(0, 1, 0), float(M_PI / 2));
  VGhost::Apply(to, &car);
  EXPECT_EQ(car.position.x, 4);
  // A quarter turn about y: forward (the third column) becomes +x.
  EXPECT_NEAR(car.rotation[2], 1, 1e-5);
  // k still holds x = 1 from the car, so reading 0 shows that the key is overwritten and not just
  // left alone.
  VGhost::GetKey(nullptr, &k);  // no car: the neutral key
  EXPECT_EQ(k.position.x, 0);
}

class VGhostSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene's hooks carry no set of their own; they work on the current one, so it must be set
    // before a hook is used.
    VGhostSet::SetCurrent(&set);
    VGhostSet::FillSceneHooks(&hooks);
  }
  // Runs before the members are destroyed, so the current pointer does not outlive the set.
  void TearDown() override { VGhostSet::SetCurrent(nullptr); }
  testkit::TempDir dir{true};
  VGhostSet set;
  VSceneHooks hooks;
};

TEST_F(VGhostSetTest, TheBestLapsBecomePlaybackAndHeatGhost) {
  // The recordings in this test have 3, 5, 4 and 6 keys, so a key count tells which lap a ghost
  // holds. With no earlier lap, the first one is taken for both.
  Fill(set.GetRecording(), 3);
  set.SelectGhostLaps(90000);
  EXPECT_EQ(set.GetRecording()->GetKeyCount(), 0) << "recording starts again";
  EXPECT_EQ(set.GetPlayback()->GetLapTime(), 90000);
  EXPECT_EQ(set.GetBestOfHeat()->GetLapTime(), 90000);
  EXPECT_EQ(set.GetPlayback()->GetKeyCount(), 3);
  // A slower lap changes neither; a faster one both; an equal one neither.
  Fill(set.GetRecording(), 5);
  set.SelectGhostLaps(95000);
  EXPECT_EQ(set.GetPlayback()->GetKeyCount(), 3);
  Fill(set.GetRecording(), 4);
  set.SelectGhostLaps(85000);
  EXPECT_EQ(set.GetPlayback()->GetKeyCount(), 4);
  EXPECT_EQ(set.GetBestOfHeat()->GetLapTime(), 85000);
  Fill(set.GetRecording(), 6);
  // A lap must be strictly faster to replace a ghost: the equal time leaves the 4 keys and not
  // these 6.
  set.SelectGhostLaps(85000);
  EXPECT_EQ(set.GetBestOfHeat()->GetKeyCount(), 4);
}

TEST_F(VGhostSetTest, TheScenesSlotsRecordAndPlay) {
  VSceneCar local, ghost;
  // Runs every millisecond, but only 0, 100, 200 and 300 are key times, hence 4 keys. x equals the
  // time, so playback at 150 must give 150.
  for (int t = 0; t <= 300; t++) {
    local.position.Set(float(t), 0, 0);
    if (hooks.ghostIsKeyTime(t)) hooks.ghostRecordKey(&local, t);
  }
  EXPECT_EQ(set.GetRecording()->GetKeyCount(), 4);
  set.SelectGhostLaps(300);
  int lapTime = 0, keys = 0;
  bool enabled = false;
  ASSERT_TRUE(hooks.ghostPlayback(&lapTime, &keys, &enabled));
  EXPECT_EQ(lapTime, 300);
  EXPECT_EQ(keys, 4);
  EXPECT_TRUE(enabled);
  hooks.ghostApply(150, &ghost);
  EXPECT_NEAR(ghost.position.x, 150, 1e-3);
  // Hiding the ghost only clears enabled; its keys and lap time stay.
  set.GetPlayback()->SetVisible(false);
  hooks.ghostPlayback(&lapTime, &keys, &enabled);
  EXPECT_FALSE(enabled);
  // With no current set the hooks must answer false instead of following a null pointer.
  VGhostSet::SetCurrent(nullptr);
  EXPECT_FALSE(hooks.ghostPlayback(&lapTime, &keys, &enabled));
  EXPECT_FALSE(hooks.ghostIsKeyTime(0));
}

TEST_F(VGhostSetTest, FilesStayInsideTheTracksGhostFolder) {
  QCreateDir("data");
  QCreateDir("data/tracks");
  // The track's folder is made here but not its ghosts folder, so SaveHeat has to create that
  // itself.
  QCreateDir("data/tracks/oval");
  Fill(set.GetRecording(), 3);
  set.SelectGhostLaps(70000);
  testkit::WriteFile("data/tracks/secret.ghost", "x");
  // Parent folders, both kinds of separator, an absolute path and an empty name. The building of
  // the path, the save and the load must each refuse them.
  for (const char* bad : {"../secret", "..", "a/b", "a\\b", "/etc/passwd", ""}) {
    qstring path;
    EXPECT_FALSE(VGhostSet::MakePath("data/tracks/oval", bad, &path)) << bad;
    EXPECT_FALSE(set.SaveHeat("data/tracks/oval", bad)) << bad;
    EXPECT_FALSE(set.LoadPlayback("data/tracks/oval", bad)) << bad;
  }
  EXPECT_EQ(testkit::ReadFile("data/tracks/secret.ghost"), "x");
  ASSERT_TRUE(set.SaveHeat("data/tracks/oval", "heat1"));
  EXPECT_TRUE(QFileExists("data/tracks/oval/ghosts/heat1.ghost"));
  // A second, empty set shows that lap time and keys come from the file and not from memory.
  VGhostSet other;
  ASSERT_TRUE(other.LoadPlayback("data/tracks/oval", "heat1"));
  EXPECT_EQ(other.GetPlayback()->GetLapTime(), 70000);
  EXPECT_EQ(other.GetPlayback()->GetKeyCount(), 3);
}
