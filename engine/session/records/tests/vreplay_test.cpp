// The replay ring: recording, dropped empty frames, the wrap that gives up
// whole old frames, playback with interpolation, and the files: save and
// load keep the ring, a version 1.1 file plays, and the loader refuses
// malformed or foreign files before it changes anything.
#include <engine/session/vmanager.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qbytewriter.h>
#include <tessel/qinfo.h>

namespace {

// A car with four wheels, an engine, a gearbox and skid: what a replay
// records of the car model.
class WheeledCar : public VSceneCar {
 public:
  explicit WheeledCar(const char* folder = "testcar") { folderName = folder; }
  // Engine, gearbox, wheels and skid come from the state a test has set by hand, while position
  // and velocity come from the car itself, so a test moves the car by setting those two members.
  void GetReplayState(VCarReplayState* out) const override {
    VSceneCar::GetReplayState(out);
    *out = VCarReplayState(state);
    out->position = position;
    out->velocity = velocity;
  }
  // Playback ends up here. The position and velocity are copied back to the car's own members, so
  // a test can read the result there, and a new recording would start from what was played.
  void SetReplayState(const VCarReplayState& s, bool interpolated) override {
    state = s;
    position = s.position;
    velocity = s.velocity;
    lastInterpolated = interpolated;
  }
  // Adds up the time steps, so a test can check the total simulated time over several calls of
  // Play.
  void ReplayStep(float dt) override { steppedSeconds += dt; }
  void ReplaySmoke(const DVector3& p, const DVector3&) override { smoke.push_back(p); }

  VCarReplayState state;
  bool lastInterpolated = false;
  float steppedSeconds = 0;
  std::vector<DVector3> smoke;
};

// Writes the skid calls down as text in the order they arrive, so one string comparison checks the
// order, the strip numbers and the values. The x position is cut to a whole number, and floats
// print with six decimals.
struct Skids : VReplaySkids {
  void Claim(int strip) override { log += "claim " + std::to_string(strip) + ";"; }
  void AddPoint(int strip, const DVector3& p, float intensity, float width) override {
    log += "point " + std::to_string(strip) + " " + std::to_string(int(p.x)) + " " +
           std::to_string(intensity) + " " + std::to_string(width) + ";";
  }
  void End(int strip) override { log += "end " + std::to_string(strip) + ";"; }
  std::string log;
};

// Also the factory a loading replay uses for the cars named in a file. Four wheels matter for the
// sizes: they add 48 bytes to a recorded state, three floats of 4 bytes for each wheel.
VSceneCar* MakeCar(const char* folder) {
  auto* car = new WheeledCar(folder);
  car->state.wheels = 4;
  return car;
}

class VReplayTest : public ::testing::Test {
 protected:
  // Starts a manager from the given settings. The files have to exist before Create and any load,
  // since a replay refuses cars that aren't installed. A failed assertion here returns from this
  // helper alone, not from the test that called it. A test that calls it again resets the manager
  // first.
  void Make(const std::string& ini = "replay\n{\n  size=10000\n}\n") {
    testkit::WriteFile("vorta.ini", ini);
    testkit::WriteFile("data/cars/testcar/car.ini", "");
    testkit::WriteFile("data/tracks/ring/track.ini", "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    replay = manager->GetReplay(0);
    track.SetName("ring");
    VReplay::SetCarFactory(MakeCar);
  }
  void TearDown() override {
    // The factory belongs to the class and would otherwise stay set for later tests.
    VReplay::SetCarFactory(nullptr);
    manager.reset();
  }
  WheeledCar* AddCar() {
    auto* car = static_cast<WheeledCar*>(MakeCar("testcar"));
    // The car is handed to the scene and the test keeps a plain pointer to it, which is good for
    // as long as the manager lives.
    manager->GetScene()->AddCar(car);
    return car;
  }
  // One frame at t with the car's state.
  void RecordAt(int t, WheeledCar* car) {
    // The order matters: a car state carries no car of its own and applies to the car selected
    // before it in the same frame.
    replay->BeginFrame(t);
    replay->RecordSelectCar(car);
    replay->RecordCarState(car);
    replay->EndFrame();
  }
  // The frames from first to current, as (offset, time).
  std::vector<int> FrameTimes() const {
    std::vector<int> times;
    // The current frame is where the next recording goes, so it ends the walk and isn't counted; a
    // negative offset means there is no frame.
    for (int f = replay->GetFirstFrame(); f >= 0 && f != replay->GetCurrentFrame();
         f = replay->GetNextFrame(f))
      times.push_back(replay->GetFrameTime(f));
    return times;
  }

  testkit::TempDir dir{true};
  // Declared before the manager, so it is destroyed after it: the scene is given a pointer to this
  // track.
  VTrack track;
  std::unique_ptr<VManager> manager;
  VReplay* replay = nullptr;
};

// A replay file made by hand.
std::vector<uint8_t> FileBytes(int minor, int major, const char* trackName,
                               const std::vector<std::string>& cars, const std::vector<uint8_t>& frames,
                               const char* magic = "RPLY", const char* tag = "DATA") {
  // The layout in bytes: magic at 0, minor version at 4, major at 6, track name at 8, a number at
  // 72, the car count at 76, then 64 bytes for each car name from 80, the data tag and the frames.
  // Tests that patch or inspect files rely on these offsets.
  std::vector<uint8_t> out;
  QByteWriter w(&out);
  w.Write(magic, 4);
  w.S16LE(int16_t(minor));
  w.S16LE(int16_t(major));
  char name[64] = {};
  // Copies at most 63 characters, so the last byte stays zero and the track name is terminated.
  std::strncpy(name, trackName, 63);
  w.Write(name, 64);
  w.S32LE(100);
  w.S32LE(int32_t(cars.size()));
  for (const std::string& c : cars) {
    char n[64] = {};
    // Unlike the track name, a car name may fill all 64 bytes; a name of 64 characters then has no
    // terminator, which one of the refusal cases needs.
    std::memcpy(n, c.data(), std::min<size_t>(c.size(), 64));
    w.Write(n, 64);
  }
  w.Write(tag, 4);
  w.Write(frames.data(), frames.size());
  return out;
}

// Frame bytes: length, time, then the commands.
void Frame(std::vector<uint8_t>* out, int time, const std::vector<uint8_t>& commands) {
  QByteWriter w(out);
  // The length counts its own two bytes and the four of the time, so an empty frame would have
  // length 6 and one with a 4-byte command has length 10.
  w.S16LE(int16_t(6 + commands.size()));
  w.S32LE(time);
  w.Write(commands.data(), commands.size());
}

}  // namespace

TEST_F(VReplayTest, CreateFollowsTheSettings) {
  ReportCapture rc;
  Make("replay\n{\n  size=500\n}\n");
  EXPECT_TRUE(rc.Warned("Minimum replay buffer size is 10000, corrected from specified 500 bytes"));
  EXPECT_EQ(replay->GetSize(), 10000);
  EXPECT_TRUE(replay->IsEnabled());
  // The first manager is gone before the second is made from the new settings.
  manager.reset();
  Make("replay\n{\n  enable=0\n}\n");
  EXPECT_FALSE(replay->IsEnabled());
  replay->AddInt(5);  // nothing while disabled
  EXPECT_EQ(replay->GetBuffer(), nullptr);
  EXPECT_EQ(replay->GetFirstTime(), 0);
  ReportCapture rc2;
  // Without a ring the load has nowhere to put frames; the warning names that reason and not the
  // missing file.
  EXPECT_FALSE(replay->Load("missing.rpl"));
  EXPECT_TRUE(rc2.Warned("there is no replay buffer"));
}

// A ring size beyond the largest (or beyond an int) is refused with a
// warning naming the key; the default ring is made instead.
TEST_F(VReplayTest, ASizeBeyondTheLargestRingKeepsTheDefault) {
  // The last value is 2 to the power of 32, which would become 0 if it were cut to 32 bits, so it
  // must be refused before it is narrowed to an int.
  const struct {
    const char* value;
    int size;
    bool warned;
  } cases[] = {
      {"20000", 20000, false},
      {"1073741825", VReplay::DEFAULT_SIZE, true},
      {"2147483647", VReplay::DEFAULT_SIZE, true},
      {"4294967296", VReplay::DEFAULT_SIZE, true},
  };
  for (const auto& c : cases) {
    ReportCapture rc;
    Make(std::string("replay\n{\n  size=") + c.value + "\n}\n");
    EXPECT_EQ(replay->GetSize(), c.size) << c.value;
    EXPECT_EQ(rc.Warned("replay.size"), c.warned) << c.value;
    EXPECT_NE(replay->GetBuffer(), nullptr) << c.value;
    manager.reset();
  }
  // A size asked for in code is held within the same bounds.
  Make();
  replay->SetSize(2147483647);
  // In code the size is brought down to the largest allowed, whereas the same value in the
  // settings falls back to the default.
  EXPECT_EQ(replay->GetSize(), VReplay::MAX_SIZE);
}

TEST_F(VReplayTest, FramesWithoutCommandsAreNotKept) {
  Make();
  WheeledCar* car = AddCar();
  replay->BeginFrame(100);
  replay->EndFrame();
  // The frame at 100 held no command, so its space is used again and the ring still counts as
  // empty.
  EXPECT_EQ(replay->GetFirstFrame(), replay->GetCurrentFrame());
  car->position = DVector3(1, 2, 3);
  RecordAt(200, car);
  RecordAt(300, car);
  EXPECT_EQ(FrameTimes(), (std::vector<int>{200, 300}));
  EXPECT_EQ(replay->GetFirstTime(), 200);
  EXPECT_EQ(replay->GetLastTime(), 300);
  // The frame found is the last one at or before the time: 250 gives the frame at 200, and 199
  // lies before the first, so it gives -1.
  EXPECT_EQ(replay->FindFrame(250), replay->GetFirstFrame());
  EXPECT_EQ(replay->FindFrame(199), -1);
  // Two frames of select (4) + car state (2 + 52 + 48) + header (6).
  EXPECT_EQ(replay->GetReplaySize(), 2 * (6 + 4 + 102));
}

TEST_F(VReplayTest, WrapGivesUpWholeOldFramesAndWarnsOnceOnSize) {
  Make();
  WheeledCar* car = AddCar();
  // Each frame takes 112 bytes, so 300 of them need 33600 bytes. The ring of 10000 holds at most
  // 89, and recording wraps several times.
  for (int i = 0; i < 300; i++) {
    car->position = DVector3(float(i), 0, 0);
    RecordAt(1000 + i * 10, car);
  }
  EXPECT_GE(replay->GetWrapPoint(), 0);
  const std::vector<int> times = FrameTimes();
  ASSERT_GT(times.size(), 40u);
  // The times rise by exactly 10 with no gap, which shows that old frames are given up from the
  // oldest on and that none is left half overwritten.
  for (size_t i = 1; i < times.size(); i++) ASSERT_EQ(times[i], times[i - 1] + 10) << i;
  EXPECT_EQ(times.back(), 1000 + 299 * 10);
  EXPECT_EQ(replay->GetLastTime(), times.back());
  ReportCapture rc;
  EXPECT_EQ(replay->GetReplaySize(), 0);
  EXPECT_EQ(replay->GetReplaySize(), 0);
  EXPECT_LE(rc.Count("VReplay:GetReplaySize() on wrap NYI"), 1);
  // The oldest kept frame plays back what was recorded at its time.
  ASSERT_TRUE(replay->Play(times.front() + 5));
  // Frame i was recorded at 1000 + 10 * i with x = i. Five milliseconds after the oldest frame is
  // halfway to the next, hence the added 0.5.
  EXPECT_FLOAT_EQ(car->position.x, float((times.front() - 1000) / 10) + 0.5f);
}

TEST_F(VReplayTest, PlaybackInterpolatesBetweenTwoFrames) {
  Make();
  WheeledCar* car = AddCar();
  Skids skids;
  replay->SetSkids(&skids);
  car->state.rpm = 1000;
  car->state.gear = 2;
  car->state.wheelAngle[0] = 0;
  // Speed and angle are recorded together so that playback can turn the wheel between frames: 10
  // rad/s for 0.05 s is 0.5 rad.
  car->state.wheelSpeed[0] = 10;
  car->state.skid = 0.5f;
  car->velocity = DVector3(0, 0, 10);
  // Recorded step by step and not with RecordAt, because the skid and smoke events have to lie in
  // the same frame as the car state.
  replay->BeginFrame(100);
  replay->RecordSelectCar(car);
  replay->RecordCarState(car);
  replay->RecordSkidClaim(120);  // clamped to 99 when played
  replay->RecordSkidPoint(120, DVector3(7, 0, 0), 0.25f);
  replay->RecordSmoke(car, DVector3(3, 0, 0), DVector3(0, 1, 0));
  replay->EndFrame();
  car->position = DVector3(10, 0, 0);
  car->state.rpm = 2000;
  car->state.gear = 3;
  car->state.braking = true;
  car->velocity = DVector3(0, 0, 20);
  RecordAt(200, car);
  // Moved far from both recorded places, so the position checked below can only come from the
  // playback.
  car->position = DVector3(99, 99, 99);

  EXPECT_FALSE(replay->Play(50)) << "before the first frame";
  EXPECT_FALSE(replay->Play(250)) << "at the last frame there is no next";
  ASSERT_TRUE(replay->Play(150));
  EXPECT_TRUE(car->lastInterpolated);
  // 150 lies halfway between the frames at 100 and 200: x is between 0 and 10, and the speed
  // between 10 and 20.
  EXPECT_FLOAT_EQ(car->position.x, 5);
  EXPECT_FLOAT_EQ(car->velocity.z, 15);
  // Engine speed and skid move between the frames, never beyond them.
  EXPECT_FLOAT_EQ(car->state.rpm, 1500);
  // The gear and the brake can't take values in between; at this point they already come from the
  // later frame.
  EXPECT_EQ(car->state.gear, 3);
  EXPECT_TRUE(car->state.braking);
  EXPECT_NEAR(car->state.skid, 0.5f, 0.001f);
  // The wheel turned on by the recorded speed for 50 ms.
  EXPECT_NEAR(car->state.wheelAngle[0], 0.5f, 1e-5f);
  EXPECT_NEAR(car->state.wheelSpeed[0], 10, 1e-3f);
  EXPECT_EQ(skids.log, "claim 99;point 99 7 0.250000 0.200000;");
  ASSERT_EQ(car->smoke.size(), 1u);
  // Events play once per frame time.
  ASSERT_TRUE(replay->Play(160));
  // 150 and 160 fall in the same frame, so its smoke must not be made a second time.
  EXPECT_EQ(car->smoke.size(), 1u);
  // The total equals the last time played, 160 ms. The second call adds just the time since the
  // first; counting each from zero would give 0.31.
  EXPECT_NEAR(car->steppedSeconds, 0.16f, 1e-5f);
}

TEST_F(VReplayTest, AFrameOverTheLengthFieldIsRefused) {
  Make("replay\n{\n  size=100000\n}\n");
  // Two chunks of this size fit the ring but not the frame: its length is a signed 16-bit number,
  // at most 32767, and the two would need 40006.
  std::vector<uint8_t> big(20000, 0);
  replay->BeginFrame(10);
  replay->AddChunk(big.data(), int(big.size()));
  ReportCapture rc;
  replay->AddChunk(big.data(), int(big.size()));
  EXPECT_TRUE(rc.Erred("can't take 20000 more"));
  replay->EndFrame();
  // The second chunk was refused whole, and the frame with the first one stays usable.
  EXPECT_EQ(replay->GetReplaySize(), 6 + 20000);
}

TEST_F(VReplayTest, SaveAndLoadKeepTheRing) {
  Make();
  manager->GetScene()->SetTrack(&track);
  WheeledCar* car = AddCar();
  for (int i = 0; i < 20; i++) {
    car->position = DVector3(float(i), 1, 2);
    car->state.rpm = float(1000 + i);
    RecordAt(100 * (i + 1), car);
  }
  ASSERT_TRUE(replay->Save("one.rpl"));
  const std::vector<uint8_t> bytes = testkit::ReadFileBytes("one.rpl");
  // The smallest file with one car: 80 bytes of header, 64 for the name and 4 for the data tag.
  ASSERT_GE(bytes.size(), 84u + 64);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RPLY");
  // The version is stored with the minor number first, each low byte first: 1 and then 2 mean 2.1,
  // which GetVersion reports as 201.
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[6], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8])), "ring");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[80])), "testcar");

  VReplay* other = manager->GetReplay(1);
  ASSERT_TRUE(other->Load("one.rpl"));
  // The car already in the scene isn't matched with the one in the file, so the count goes from 1
  // to 2.
  EXPECT_EQ(manager->GetScene()->GetCarCount(), 2) << "the file's car is created and added";
  EXPECT_EQ(other->GetVersion(), 201);
  EXPECT_STREQ(other->GetTrackName(), "ring");
  EXPECT_EQ(other->GetFirstTime(), 100);
  EXPECT_EQ(other->GetLastTime(), 2000);
  EXPECT_EQ(other->GetReplaySize(), replay->GetReplaySize());
  // Comparing from the start of both buffers works because 20 frames of 112 bytes are 2240 and the
  // ring hasn't wrapped.
  EXPECT_EQ(std::memcmp(other->GetBuffer(), replay->GetBuffer(), size_t(replay->GetReplaySize())), 0);
  // Part of the ring: from 500 to 800.
  ASSERT_TRUE(replay->Save("part.rpl", 500, 800));
  ASSERT_TRUE(other->Load("part.rpl"));
  // Both ends of the range are included: the frames at 500 and at 800 are in the file.
  EXPECT_EQ(other->GetFirstTime(), 500);
  EXPECT_EQ(other->GetLastTime(), 800);
  // The main settings are left alone.
  EXPECT_STREQ(manager->GetInfo()->GetStringDirect("race.track", "none"), "none");
}

TEST_F(VReplayTest, SaveFailsWithoutTrackOrWhenTheFileCannotBeWritten) {
  Make();
  WheeledCar* car = AddCar();
  RecordAt(100, car);
  {
    ReportCapture rc;
    EXPECT_FALSE(replay->Save("x.rpl"));
    EXPECT_TRUE(rc.Warned("VReplay:Save(); no track loaded"));
  }
  manager->GetScene()->SetTrack(&track);
  ReportCapture rc;
  EXPECT_FALSE(replay->Save("no/such/folder/x.rpl"));
  EXPECT_TRUE(rc.Warned("can't write"));
  // The name field has 64 bytes including the terminator, so 70 characters can't be stored; the
  // save fails and doesn't cut the name short.
  car->folderName = std::string(70, 'c').c_str();
  EXPECT_FALSE(replay->Save("long.rpl"));
  EXPECT_TRUE(rc.Warned("is longer than 63 characters"));
}

TEST_F(VReplayTest, AVersionOneFilePlaysItsShorterRecords) {
  Make();
  WheeledCar* car = AddCar();
  Skids skids;
  manager->GetReplay(1)->SetSkids(&skids);
  // Car state 1.1: position, orientation, steering, 3 x 4 wheel floats, rpm
  // and one float that becomes the velocity's z.
  auto state11 = [](float x, float rpm, float vz) {
    std::vector<uint8_t> c;
    QByteWriter w(&c);
    // The first two numbers select car 0, and the 2 is the command for a car state.
    w.S16LE(0);
    w.S16LE(0);
    w.S16LE(2);
    // Three floats of position, four of orientation and one of steering.
    for (float v : {x, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.1f}) w.F32LE(v);
    for (int i = 0; i < 12; i++) w.F32LE(0);
    w.F32LE(rpm);
    w.F32LE(vz);
    return c;
  };
  std::vector<uint8_t> frames;
  std::vector<uint8_t> first = state11(0, 1000, 4);
  // This writer goes on at the end of the car state, so the skid point lands in the same frame.
  QByteWriter w(&first);
  w.S16LE(6);  // skid point without intensity
  w.S16LE(3);
  w.F32LE(5);
  w.F32LE(0);
  w.F32LE(0);
  Frame(&frames, 1000, first);
  Frame(&frames, 1100, state11(10, 3000, 8));
  // The track is spelled with a capital here, and the load is expected to turn it into the folder
  // name in lower case.
  testkit::WriteFile("old.rpl", FileBytes(1, 1, "Ring", {}, frames));
  VReplay* old = manager->GetReplay(1);
  ASSERT_TRUE(old->Load("old.rpl"));
  EXPECT_EQ(old->GetVersion(), 101);
  EXPECT_STREQ(old->GetTrackName(), "ring");
  ASSERT_TRUE(old->Play(1050));
  // 1050 is halfway between the frames: x is (0 + 10) / 2, the velocity (4 + 8) / 2 and the engine
  // speed (1000 + 3000) / 2.
  EXPECT_FLOAT_EQ(car->position.x, 5);
  EXPECT_FLOAT_EQ(car->velocity.z, 6);
  EXPECT_FLOAT_EQ(car->state.rpm, 2000);
  EXPECT_FLOAT_EQ(car->state.steering, 0.1f);
  EXPECT_EQ(car->state.skid, 0);
  // The old record has no intensity, so the point is drawn at full strength, 1.
  EXPECT_EQ(skids.log, "point 3 5 1.000000 0.200000;");
}

TEST_F(VReplayTest, PlaybackSkipsForeignCarIndexesAndUnknownCommands) {
  Make();
  WheeledCar* car = AddCar();
  car->position = DVector3(1, 1, 1);
  std::vector<uint8_t> frames;
  for (int t : {100, 200}) {
    std::vector<uint8_t> c;
    QByteWriter w(&c);
    w.S16LE(0);
    w.S16LE(-3);  // no such car: the position below applies to none
    w.S16LE(1);
    w.F32LE(50);
    w.F32LE(50);
    w.F32LE(50);
    w.S16LE(77);  // unknown: its id is skipped
    Frame(&frames, t, c);
  }
  testkit::WriteFile("odd.rpl", FileBytes(1, 2, "ring", {}, frames));
  VReplay* r = manager->GetReplay(1);
  ASSERT_TRUE(r->Load("odd.rpl"));
  ReportCapture rc;
  ASSERT_TRUE(r->Play(150));
  // Playing between two frames reads both of them, and each holds the unknown command once.
  EXPECT_EQ(rc.Count("Replay command id 77 unknown!"), 2);
  EXPECT_FLOAT_EQ(car->position.x, 1);
}

TEST_F(VReplayTest, LoadRefusesMalformedAndForeignFilesBeforeChangingAnything) {
  Make();
  std::vector<uint8_t> good;
  // A valid frame that just selects car 0; the damaged ones below differ from it in one respect.
  Frame(&good, 100, {0, 0, 0, 0});
  std::vector<uint8_t> badLength;
  Frame(&badLength, 100, {0, 0});
  // The low byte of the length, which would be 8, becomes 200.
  badLength[0] = 200;  // runs past the data
  std::vector<uint8_t> shortLength = good;
  // A length of 3 is less than the frame's own 6-byte header; stepping by it would land inside the
  // frame.
  shortLength[0] = 3;
  std::vector<uint8_t> tooBig(20000, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* warning;
  } cases[] = {
      {"magic", FileBytes(1, 2, "ring", {}, good, "JUNK"), "not a replay file"},
      {"tag", FileBytes(1, 2, "ring", {}, good, "RPLY", "XXXX"), "no frame data tag"},
      {"version", FileBytes(0, 3, "ring", {}, good), "Version of replay (3.0) is incompatible (need 2[.1])"},
      {"track path", FileBytes(1, 2, "../../etc", {}, good), "the track name is not a track folder name"},
      {"cut header", std::vector<uint8_t>{'R', 'P', 'L', 'Y', 1, 0, 2, 0}, "the header is cut short"},
      {"frame past the end", FileBytes(1, 2, "ring", {}, badLength), "has a bad length"},
      {"frame too short", FileBytes(1, 2, "ring", {}, shortLength), "has a bad length"},
      {"too big", FileBytes(1, 2, "ring", {"testcar"}, tooBig), "Replay doesn't fit into buffer"},
      {"unterminated name", FileBytes(1, 2, "ring", {std::string(64, 'a')}, good), "is not terminated"},
  };
  for (const auto& c : cases) {
    testkit::WriteFile("bad.rpl", c.bytes);
    ReportCapture rc;
    EXPECT_FALSE(replay->Load("bad.rpl")) << c.name;
    EXPECT_TRUE(rc.Warned(c.warning)) << c.name << ": " << rc.All();
    // The "too big" case lists an installed car, so a count of 0 shows that the size is checked
    // before cars are created.
    EXPECT_EQ(manager->GetScene()->GetCarCount(), 0) << c.name;
  }
  // A negative or oversized car count.
  std::vector<uint8_t> bytes = FileBytes(1, 2, "ring", {}, good);
  for (int32_t n : {-1, 51, 1 << 30}) {
    // Overwrites the car count in place at offset 76. The largest value times 64 bytes per name
    // wouldn't fit in 32 bits, so the count has to be refused before it is used to compute a size.
    QByteWriter::U32LE(bytes.data() + 76, uint32_t(n));
    testkit::WriteFile("bad.rpl", bytes);
    ReportCapture rc;
    EXPECT_FALSE(replay->Load("bad.rpl")) << n;
    EXPECT_TRUE(rc.Warned("bad number of cars")) << n;
  }
  // A car name that is no installed car refuses the replay whole (its
  // frames name the cars by their place in the list): no car is made.
  for (const char* name : {"../../evil", "nosuchcar"}) {
    // The bad name stands between two good ones. With no car in the scene afterwards, the names
    // must all be checked before the first car is made.
    testkit::WriteFile("cars.rpl", FileBytes(1, 2, "ring", {"TestCar", name, "TestCar"}, good));
    ReportCapture rc;
    EXPECT_FALSE(replay->Load("cars.rpl")) << name;
    EXPECT_TRUE(rc.Erred(std::string("Can't load car '") + name + "'; it is not installed")) << rc.All();
    EXPECT_EQ(manager->GetScene()->GetCarCount(), 0) << name;
  }
  testkit::WriteFile("cars.rpl", FileBytes(1, 2, "ring", {"TestCar"}, good));
  EXPECT_TRUE(replay->Load("cars.rpl"));
  ASSERT_EQ(manager->GetScene()->GetCarCount(), 1);
  // The file says TestCar; the name is brought to lower case to match the folder.
  EXPECT_STREQ(manager->GetScene()->GetCar(0)->GetFolderName(), "testcar");
  EXPECT_FALSE(replay->Load("missing.rpl"));
}

TEST_F(VReplayTest, FarApartFrameTimesInterpolateWithoutOverflow) {
  Make();
  WheeledCar* car = AddCar();
  std::vector<uint8_t> frames;
  // The times are 2147509092 ms apart, more than a 32-bit int can hold (2147483647), so a
  // difference taken in int would overflow.
  for (int t : {-2147483448, 25644}) {
    std::vector<uint8_t> c;
    QByteWriter w(&c);
    w.S16LE(0);
    w.S16LE(0);
    w.S16LE(1);
    w.F32LE(t < 0 ? 0.0f : 100.0f);
    w.F32LE(0);
    w.F32LE(0);
    Frame(&frames, t, c);
  }
  testkit::WriteFile("far.rpl", FileBytes(1, 2, "ring", {}, frames));
  VReplay* r = manager->GetReplay(1);
  ASSERT_TRUE(r->Load("far.rpl"));
  ASSERT_TRUE(r->Play(12872));
  // At 12872 the later frame is just 12772 ms away out of more than two billion, so x has to be
  // almost 100 without passing it.
  EXPECT_GT(car->position.x, 99.0f);
  EXPECT_LE(car->position.x, 100.0f);
}

TEST_F(VReplayTest, SavingStopsWhereRecordingWasSwitchedOff) {
  Make();
  manager->GetScene()->SetTrack(&track);
  WheeledCar* car = AddCar();
  for (int i = 0; i < 5; i++) RecordAt(100 * (i + 1), car);
  ASSERT_TRUE(replay->Save("whole.rpl"));
  VReplay* loaded = manager->GetReplay(1);
  // The save under test is made from this second ring, while the recording is switched off on the
  // first.
  ASSERT_TRUE(loaded->Load("whole.rpl"));
  ASSERT_EQ(loaded->GetLastTime(), 500);
  // With the recording off, a save writes the first frame and stops.
  replay->ResetAndDisable();
  ASSERT_TRUE(loaded->Save("cut.rpl"));
  VReplay* check = manager->GetReplay(2);
  // Recording is switched on again before the check, so that the cut comes from the save and not
  // from the load.
  replay->Enable();
  ASSERT_TRUE(check->Load("cut.rpl"));
  EXPECT_EQ(check->GetFirstTime(), 100);
  // First and last time are equal: of the five frames only the one at 100 was written, though the
  // save itself reported success.
  EXPECT_EQ(check->GetLastTime(), 100);
}
