// Replay files: loaded into a ring beside a scene of two four-wheeled cars
// and played at the first, a middle and the last time.
#include <engine/session/vmanager.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

class FourWheels : public VSceneCar {
 public:
  void GetReplayState(VCarReplayState* out) const override {
    VSceneCar::GetReplayState(out);
    out->wheels = 4;
  }
};

struct NoSkids : VReplaySkids {
  void Claim(int) override {}
  void AddPoint(int, const DVector3&, float, float) override {}
  void End(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VManager* manager = nullptr;
  static VReplay* replay = nullptr;
  static NoSkids skids;
  if (!manager) {
    manager = new VManager(0);
    manager->Create();
    manager->GetScene()->AddCar(new FourWheels());
    manager->GetScene()->AddCar(new FourWheels());
    // A small ring keeps each load quick.
    manager->GetInfo()->SetInt("replay.size", 100000);
    replay = new VReplay();
    replay->Create();
    replay->SetSkids(&skids);
  }
  // The loader reads files: each input goes to a file of this process's own
  // in the temporary folder, never into the folder the fuzzer runs in.
  static const std::string file =
      (std::filesystem::temp_directory_path() / ("fuzz_vreplay_" + std::to_string(getpid()) + ".rpl"))
          .string();
  const char* path = file.c_str();
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  uint8_t header[VReplay::HEADER_SIZE];
  replay->LoadHeader(path, header);
  if (replay->Load(path)) {
    const int first = replay->GetFirstTime(), last = replay->GetLastTime();
    replay->Play(first);
    replay->Play(int((int64_t(first) + int64_t(last)) / 2));
    replay->Play(last);
  }
  // Cars the file named stay out of the next run.
  while (manager->GetScene()->GetCarCount() > 2)
    manager->GetScene()->RemoveCar(manager->GetScene()->GetCar(manager->GetScene()->GetCarCount() - 1));
  return 0;
}
