// Two cars touching are heard: OpenAL Soft's wave-file writer (the
// settings' audio.type "wav") records a race host's race of two sample cars
// on the sample track in real time while the first is driven into the
// second, once with the sample's car-body pair (its impact and scratch
// sounds) and once with a silent pair as the track's own materials. Each
// recording runs in a fresh process (the writer is chosen before anything
// touches OpenAL).
#include <racehost/racehost.h>

#include "support/racefixture.h"

#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <platform/audio.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {
namespace carcontact {

constexpr int kRate = 22050;

// Two silent sample cars on the grid, recorded in real time: 1.5 s after
// the start the second car is put 5 m ahead of the first, at rest, and the
// first runs into it at 8 m/s; 0.6 s of the recording from that moment on
// (marked by how much the writer had recorded then, so a slow start or a
// busy machine moves nothing) is judged. The start lights' horns are left
// out (they sound while the cars touch). The track's own materials (when
// given) go into its materials.ini. Returns 0 and the loudness of the push.
int PushChild(const std::string& trackMaterials, double* out) {
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  racehosttest::SoundsWithoutStartHorns();
  // Nor the cars' own sounds (the second car's engine, the tyres that
  // squeal in the push): a copy of the sample car without its engine, wind
  // and skid samples (their producers stay silent).
  fs::remove_all("data/cars");
  fs::create_directories("data/cars");
  for (const auto& e : fs::directory_iterator(fs::path(VT_SOURCE_DIR) / "data" / "cars"))
    if (e.path().filename() != "sample")
      fs::create_directory_symlink(e.path(), fs::path("data/cars") / e.path().filename());
  fs::copy(fs::path(VT_SOURCE_DIR) / "data" / "cars" / "sample", "data/cars/sample",
           fs::copy_options::recursive);
  for (const char* sample : {"skid.wav", "engine_on.wav", "engine_off.wav", "wind.wav"})
    fs::remove(fs::path("data/cars/sample") / sample);
  // The track's crowd far away from the cars.
  std::string special = testkit::ReadFile("data/tracks/ringwood/special.ini");
  const std::string crowd = "pos=190.000000 2.000000 0.000000";
  const size_t at = special.find(crowd);
  if (at == std::string::npos) return 12;
  testkit::WriteFile("data/tracks/ringwood/special.ini",
                     special.replace(at, crowd.size(), "pos=1190.000000 2.000000 1000.000000"));
  if (!trackMaterials.empty()) testkit::WriteFile("data/tracks/ringwood/materials.ini", trackMaterials);
  testkit::OpenTestApp("racehost", "Race host car contact test", 320, 240);
  marlGetDGlobal();
  RaceHost::Options o = racehosttest::SampleCars(2);
  o.settings = [=](QInfo* info) {
    racehosttest::RecordSoundToOutWav(info, kRate);
    info->SetInt("audio.speakermode", 1);
    info->SetInt("dev.no_local_car_sound", 1);
    info->SetInt("music.menu.volume1", 0);
    info->SetInt("music.race.volume1", 0);
  };
  int pushedAt = -1;  // ms into the recording
  {
    RaceHost host(o);
    if (!host.IsOk()) return 10;
    VCar* first = host.GetVehicle(0);
    VCar* second = host.GetVehicle(1);
    if (!first || !second) return 11;
    const auto t0 = std::chrono::steady_clock::now();
    auto ms = [&] {
      return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                     .count());
    };
    host.Start();
    VScene* scene = host.GetManager()->GetScene();
    scene->SetFocusCar(first);
    scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
    while (pushedAt < 0 || racehosttest::RecordedMs(kRate, 1) < pushedAt + 800) {
      if (pushedAt < 0 && ms() >= 1500) {
        pushedAt = racehosttest::RecordedMs(kRate, 1);
        const float* m = first->rotation;
        const DVector3 ahead(m[2], 0, m[8]);
        const DVector3 at = first->position + ahead * 5.0f;
        second->Warp(VCarPlacement{at, at - ahead});
        second->SetVelocity(DVector3(0, 0, 0));
        first->SetVelocity(ahead * 8.0f);
        first->SetRotationalVelocity(DVector3(0, 0, 0));
      }
      racehosttest::FrameAndPaint(host);
      if (ms() > 60000) return 13;  // the writer stopped
    }
  }
  const std::string wav = racehosttest::CloseRecordedRace();
  // VT_KEEP_WAV names a folder where the recordings are kept for a listen.
  if (const char* keep = std::getenv("VT_KEEP_WAV"))
    testkit::WriteFile(std::string(keep) + (trackMaterials.empty() ? "/push.wav" : "/push_silent.wav"), wav);
  *out = racehosttest::WavLoudness(wav, kRate, 1, pushedAt, pushedAt + 600);
  return 0;
}

// The loudness of a push recorded in a child of its own: it comes back
// through a file of the parent's in the temporary folder (the child runs
// the test again from its start and finds the file through the
// environment it inherited).
double Heard(bool contactSounds) {
  const std::string var = std::string("VT_CARCONTACT_LOUDNESS_") + (contactSounds ? "1" : "0");
  const std::string mine =
      (fs::temp_directory_path() / (var + "_" + std::to_string(getpid()) + ".txt")).string();
  setenv(var.c_str(), mine.c_str(), 0);
  const std::string file = std::getenv(var.c_str());
  if (file == mine) std::remove(file.c_str());
  EXPECT_EXIT(
      {
        double v = 0;
        int rc;
        {
          testkit::TempDir dir(true);
          rc = PushChild(contactSounds ? "" : "pair_carbody&carbody\n{\n  elasticity=0.3\n}\n", &v);
        }
        testkit::WriteFile(file, std::to_string(v));
        std::exit(rc);
      },
      ::testing::ExitedWithCode(0), "");
  const double v = fs::exists(file) ? std::stod(testkit::ReadFile(file)) : -1;
  std::remove(file.c_str());
  return v;
}

}  // namespace carcontact
}  // namespace

TEST(RaceHostCarContact, ACarPushingAnotherIsHeard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const double silent = carcontact::Heard(false), heard = carcontact::Heard(true);
  std::fprintf(stderr, "push: silent pair %.0f, with its sounds %.0f\n", silent, heard);
  // 300 at full scale: the mix keeps its headroom under the master volume.
  EXPECT_GT(heard, silent + 300 * platform::AUDIO_MIX_HEADROOM);
}
