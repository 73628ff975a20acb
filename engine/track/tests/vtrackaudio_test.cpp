// Ambient sound sources: volumes as the camera moves, the start on first
// entry, the radius-0 source and the cap on sources.
#include <engine/track/vtrack.h>
#include <engine/track/vtrackaudio.h>
#include <engine/track/vtrackengine.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks ambient sound sources on a track by moving a camera and reading what a fake voice was
// told to do. The track asks AmbientEngine for the camera's place and for a voice; each
// AmbientFakeVoice writes its calls into an AmbientVoiceLog that the engine owns. The log outlives
// the voice, so a test can still read it after the voice is gone. Tests declare the engine before
// the track, because the track is then destroyed first and its voices still find their logs.
struct AmbientVoiceLog {
  int plays = 0;
  // Starts at -1, outside the 0 to 1 a test expects, so a volume that was not set cannot pass for
  // silence.
  float volume = -1;
  float pos[3] = {-1, -1, -1};
  bool deleted = false;
};

class AmbientFakeVoice : public VTrackAudioVoice {
 public:
  explicit AmbientFakeVoice(AmbientVoiceLog* l) : log(l) {}
  ~AmbientFakeVoice() override { log->deleted = true; }
  void Play() override { log->plays++; }
  void SetVolume(float v) override { log->volume = v; }
  void Set3D(const float p[3], const float[3]) override {
    for (int i = 0; i < 3; i++) log->pos[i] = p[i];
  }
  AmbientVoiceLog* log;
};

class AmbientEngine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return nullptr; }
  VTOD* GetTOD() const override { return nullptr; }
  bool IsValidID(const char*) const override { return true; }
  const char* GetShaderPath() const override { return ""; }
  WorldScene* GetSceneGraph() const override { return nullptr; }
  void LoadPhysicsMaterials(const char*) override {}
  VTrackAudioVoice* CreateAmbientVoice(const char* path) override {
    paths.push_back(path);
    // One log per voice made, in step with paths, so the size of logs also tells how many voices
    // the track asked for.
    logs.push_back(new AmbientVoiceLog);
    return new AmbientFakeVoice(logs.back());
  }
  bool GetCameraOrigin(float* xyz) const override {
    for (int i = 0; i < 3; i++) xyz[i] = camera[i];
    return hasCamera;
  }
  ~AmbientEngine() override {
    for (AmbientVoiceLog* l : logs) delete l;
  }
  std::vector<std::string> paths;
  std::vector<AmbientVoiceLog*> logs;
  float camera[3] = {0, 0, 0};
  bool hasCamera = true;
};

}  // namespace

TEST(VTrackAudio, VolumeFollowsTheCameraAndTheSampleStartsOnce) {
  AmbientEngine engine;
  VTrack track;
  track.SetEngine(&engine);
  VTrackAudio src("data/tracks/ring/crowd.wav");
  EXPECT_STREQ(src.sample.cstr(), "crowd.wav");
  src.pos[0] = 10;
  src.pos[1] = 1;
  src.radius = 20;
  ASSERT_TRUE(track.AddTrackAudio(std::move(src)));

  struct Case {
    float x;  // camera x; the source sits at x 10
    bool playing;
    float volume;
  } cases[] = {
      {200, false, -1},   // outside before ever entering: nothing made, nothing played
      {10, true, 1.0f},   // centre
      {20, true, 0.75f},  // half the radius
      {30, true, 0.0f},   // on the radius
      {31, true, 0.0f},   // outside: silenced, still playing
      {10, true, 1.0f},   // back at the centre: not restarted
  };
  // The rows depend on their order: the first must run before the source is entered, while logs is
  // still empty. The expected volumes fall with the square of distance over radius: at x 20 that
  // is 10 / 20 = 0.5, and 1 - 0.5 * 0.5 gives 0.75.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    engine.camera[0] = c.x;
    engine.camera[1] = 1;
    track.UpdateAudio();
    const VTrackAudio& a = track.audioSources[0];
    EXPECT_EQ((a.flags & VTrackAudio::PLAYING) != 0, c.playing);
    if (!c.playing) {
      EXPECT_TRUE(engine.logs.empty());
      continue;
    }
    ASSERT_EQ(engine.logs.size(), 1u);
    EXPECT_EQ(engine.logs[0]->plays, 1);
    EXPECT_FLOAT_EQ(engine.logs[0]->volume, c.volume);
  }
  EXPECT_EQ(engine.paths[0], "data/tracks/ring/crowd.wav");
  EXPECT_FLOAT_EQ(engine.logs[0]->pos[0], 10);
  // Without a camera nothing changes.
  engine.hasCamera = false;
  // 500 is far outside the radius of 20, so an update that went on regardless would set the volume
  // to 0 instead of leaving it at 1.
  engine.camera[0] = 500;
  track.UpdateAudio();
  EXPECT_FLOAT_EQ(engine.logs[0]->volume, 1.0f);
  // The source's voice goes with it.
  track.audioSources.clear();
  EXPECT_TRUE(engine.logs[0]->deleted);
}

TEST(VTrackAudio, RadiusZeroIsSilentEvenAtItsCentre) {
  AmbientEngine engine;
  VTrack track;
  track.SetEngine(&engine);
  VTrackAudio src("wind.wav");
  src.radius = 0;
  track.AddTrackAudio(std::move(src));
  const float at[3] = {0, 0, 0}, near[3] = {0.001f, 0, 0};
  track.UpdateAudio(at);
  // A millimetre off centre is already outside, while the centre itself is at distance 0 of radius
  // 0; neither may make a voice.
  track.UpdateAudio(near);
  EXPECT_TRUE(engine.logs.empty()) << "never started";
  EXPECT_EQ(track.audioSources[0].flags & VTrackAudio::PLAYING, 0);
}

TEST(VTrackAudio, AtMostAHundredSourcesAndLoadIsNotUsed) {
  VTrack track;
  ReportCapture cap;
  for (int i = 0; i < VTrack::MAX_AUDIO; i++) ASSERT_TRUE(track.AddTrackAudio(VTrackAudio("a.wav")));
  EXPECT_FALSE(track.AddTrackAudio(VTrackAudio("b.wav")));
  EXPECT_TRUE(cap.Warned("VTrack:AddTrackAudio(); max (100) exceeded")) << cap.All();
  EXPECT_EQ(track.audioSources.size(), 100u);
  VTrackAudio a;
  EXPECT_FALSE(a.Load());
  EXPECT_TRUE(cap.Warned("VTrackAudio:Load() nyi"));
  // No engine: the sources stay unmade.
  const float at[3] = {0, 0, 0};
  track.UpdateAudio(at);
  EXPECT_EQ(track.audioSources[0].flags, 0);
}

TEST(VTrackAudio, TheSampleTrackHasACrowdAtTheFinish) {
  VTrack t;
  t.SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
  ASSERT_TRUE(t.LoadSpecial());
  // Stops here unless there is exactly one source, since the next line takes a reference to
  // element 0.
  ASSERT_EQ(t.audioSources.size(), 1u);
  const VTrackAudio& a = t.audioSources[0];
  EXPECT_STREQ(a.sample.cstr(), "crowd.wav");
  EXPECT_FLOAT_EQ(a.radius, 80);
  EXPECT_TRUE(std::filesystem::exists(a.path.cstr())) << a.path.cstr();
}
