// Console command lines through the word table with every family's
// handlers: the first byte picks the source, the rest is the line. The
// engine runs in a scratch working folder of its own (the words that read
// or write files find only it), with a manager, a track with its sun and
// two stand-in cars, the local one and a focused network car, that take
// every car word. Words that end the process or wait get a stand-in that
// reads their arguments.
#include <engine/session/execcommand.h>
#include <engine/session/vcarcommandtarget.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void ReadArgs(const VCommandCall& call) {
  volatile int n = std::atoi(call.args);
  volatile double d = std::atof(call.args);
  (void)n;
  (void)d;
}

// A car with four wheels, two differentials, two wings and six gears that
// keeps what it is given.
class FuzzWordsCar : public VSceneCar, public VCarCommandTarget {
 public:
  VCarCommandTarget* GetCommandTarget() override { return this; }
  int GetPartCount(Part part) const override {
    return part == PART_GEAR ? 6 : part == PART_DIFFERENTIAL || part == PART_WING ? 2 : 4;
  }
  bool SetPartValue(Setting setting, int index, float value) override {
    if (index < 0 || index > 6) std::abort();  // the words test every index first
    values[setting][index] = value;
    return true;
  }
  int GetDifferentialType(int index) const override { return index == 0 ? DIFF_VISCOUS : DIFF_LSD; }
  const char* GetDifferentialTypeName(int index) const override { return index == 0 ? "Viscous" : "LSD"; }
  void SetAid(Aid aid, bool on) override { aids[aid] = on; }
  bool GetAid(Aid aid) const override { return aids[aid]; }
  void EnableAI() override { flags |= FLAG_AI; }
  void DisableAI() override { flags &= ~FLAG_AI; }
  DVector3 GetCenterOfGravity() const override { return cg; }
  void SetCenterOfGravity(const DVector3& c) override { cg = c; }
  void SetGrip(float f) override { grip = f; }
  void Scale(float f) override { scale = f; }
  bool SetSpare(int, float) override { return true; }
  void SetLights(bool on) override { lights = on; }
  void StartEngine() override {}
  void StopEngine() override {}
  void Hide() override { flags |= FLAG_HIDDEN; }
  void Show() override { flags &= ~FLAG_HIDDEN; }
  bool Reload(const char* folder) override { return folder == nullptr || std::strlen(folder) < 256; }
  int AddPenalty(int n) override { return penalty += n; }
  void SetRaceFlag(uint32_t mask, bool on) override { raceFlags = on ? raceFlags | mask : raceFlags & ~mask; }

  float values[16][8] = {};
  bool aids[4] = {};
  bool lights = false;
  DVector3 cg;
  float grip = 1, scale = 1;
  int penalty = 0;
};

// The engine's working folder while it runs; the fuzzer's own folder (its
// corpus and findings) between runs.
class FuzzWordsFolder {
 public:
  explicit FuzzWordsFolder(const std::filesystem::path& to) : back(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~FuzzWordsFolder() { std::filesystem::current_path(back); }

 private:
  std::filesystem::path back;
};

struct FuzzWordsWorld {
  testkit::TempDir dir;
  std::unique_ptr<VManager> manager;
  VTrack track;

  FuzzWordsWorld() {
    // The world lives as long as the process; its folder goes at exit.
    static std::filesystem::path folder = dir.path();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    FuzzWordsFolder in(dir.path());
    testkit::WriteFile("vorta.ini", "race\n{\n  car=sample\n  track=ringwood\n}\n");
    testkit::WriteFile("data/cars/sample/car.ini", "car\n{\n  name=Sample\n}\n");
    VCommandWords::ResetDefaults();
    for (const char* w : {"exit", "wait "})
      if (VCommandWord* word = VCommandWords::Find(w)) word->handler = ReadArgs;
    manager = std::make_unique<VManager>(0);
    manager->Create();
    track.sun = std::make_unique<VSun>();
    VScene* scene = manager->GetScene();
    scene->AddCar(new FuzzWordsCar());
    auto* remote = new FuzzWordsCar();
    remote->flags |= VSceneCar::FLAG_NETWORK;
    scene->AddCar(remote);
    scene->SetFocusCar(remote);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzWordsWorld* world = new FuzzWordsWorld();
  if (size == 0) return 0;
  const VCommandSource source = VCommandSource(data[0] % VCMD_SOURCES);
  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzWordsFolder in(world->dir.path());
  VScene* scene = world->manager->GetScene();
  scene->SetTrack(nullptr);
  ExecCommand(line.c_str(), source);
  scene->SetTrack(&world->track);
  ExecCommand(line.c_str(), source);
  return 0;
}
