// What a race sounds like, heard by a recording device: OpenAL Soft's
// wave-file writer (the settings' audio.type "wav") records the race host's
// race of the sample car on the sample track in real time. Each recording
// runs in a fresh process (the writer is chosen before anything touches
// OpenAL), and the parts of the race are told apart by the loudness of the
// recording while they play.
#include <racehost/racehost.h>

#include "support/racefixture.h"

#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>

#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudioset.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackaudio.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarsounds.h>
#include <marl/dglobal.h>
#include <platform/audio.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qsamplechannel.h>
#include <tessel/qshell.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {
namespace sounds {

constexpr int kRate = 22050;

double Loudness(const std::string& wav, int fromMs, int toMs, int channels) {
  return racehosttest::WavLoudness(wav, kRate, channels, fromMs, toMs);
}

// A race of the sample car recorded into out.wav (mono, 22,050 Hz) for
// totalMs of real time, painted from the chase camera (the listener follows
// it), with the local car's engine off (dev.no_local_car_sound). The
// track's ambient source (the crowd) starts at (crowdX, crowdZ); at moveAtMs
// (when above 0) it is put beside the car. Without music the songs play at
// volume 0. Without ai the car stands on the grid; onFrame (when given)
// runs before every frame with the time since the start in ms (a positive
// result ends the recording with it as the error, a negative one ends it as
// done). Returns 0 and the recording's bytes.
int RecordChild(bool music, float crowdX, float crowdZ, int moveAtMs, int totalMs, std::string* wavOut,
                bool ai = true, const std::function<int(RaceHost&, int)>& onFrame = {},
                const std::string& trackMaterials = "") {
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  // The recording holds only what the test listens for.
  racehosttest::SoundsWithoutStartHorns();
  if (!ai) {
    // Nor the standing car's own tyres, which squeal when it is thrown at a
    // wall: a copy of the sample car without its skid sample (its producer
    // stays silent).
    fs::remove_all("data/cars");
    fs::create_directories("data/cars");
    for (const auto& e : fs::directory_iterator(fs::path(VT_SOURCE_DIR) / "data" / "cars"))
      if (e.path().filename() != "sample")
        fs::create_directory_symlink(e.path(), fs::path("data/cars") / e.path().filename());
    fs::copy(fs::path(VT_SOURCE_DIR) / "data" / "cars" / "sample", "data/cars/sample",
             fs::copy_options::recursive);
    fs::remove("data/cars/sample/skid.wav");
  }
  {
    std::string special = testkit::ReadFile("data/tracks/ringwood/special.ini");
    const size_t at = special.find("pos=190.000000 2.000000 0.000000");
    if (at == std::string::npos) return 11;
    char pos[80];
    std::snprintf(pos, sizeof pos, "pos=%f 2.000000 %f", double(crowdX), double(crowdZ));
    special.replace(at, std::string("pos=190.000000 2.000000 0.000000").size(), pos);
    testkit::WriteFile("data/tracks/ringwood/special.ini", special);
  }
  if (!trackMaterials.empty()) testkit::WriteFile("data/tracks/ringwood/materials.ini", trackMaterials);
  testkit::OpenTestApp("racehost", "Race host sounds test", 320, 240);
  marlGetDGlobal();
  RaceHost::Options o = racehosttest::SampleCars(1);
  o.settings = [=](QInfo* info) {
    racehosttest::RecordSoundToOutWav(info, kRate);
    info->SetInt("audio.speakermode", 1);
    info->SetInt("dev.no_local_car_sound", 1);
    if (!music) {
      info->SetInt("music.menu.volume1", 0);
      info->SetInt("music.race.volume1", 0);
    }
  };
  {
    RaceHost host(o);
    if (!host.IsOk()) return 10;
    const auto t0 = std::chrono::steady_clock::now();
    auto ms = [&] {
      return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                     .count());
    };
    host.Start();
    VCar* car = host.GetVehicle(0);
    if (ai) {
      car->EnableAI();
      // The car's own sounds (engine, wind, gear whine) are silent while it
      // is hidden; the chase camera, and with it the listener, still follows it.
      car->Hide();
    }
    VScene* scene = host.GetManager()->GetScene();
    scene->SetFocusCar(car);
    scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
    bool moved = false;
    while (ms() < totalMs) {
      if (moveAtMs > 0 && !moved && ms() >= moveAtMs) {
        // The listener (the chase camera) and the source come within the
        // source's radius: the source is put beside the car.
        moved = true;
        if (host.GetTrack()->audioSources.empty()) return 12;
        VTrackAudio& a = host.GetTrack()->audioSources[0];
        a.pos[0] = car->position.x + 2;
        a.pos[1] = car->position.y + 1;
        a.pos[2] = car->position.z;
      }
      if (onFrame) {
        const int rc = onFrame(host, ms());
        if (rc > 0) return rc;
        if (rc < 0) break;
      }
      racehosttest::FrameAndPaint(host);
    }
  }
  *wavOut = racehosttest::CloseRecordedRace();
  return 0;
}

// The first building of the sample track (a concrete box): its bounds in x
// and z, from the first 36 corners (six faces of two triangles) of the
// buildings' model.
bool FirstBuilding(RaceHost& host, float* minX, float* maxX, float* minZ, float* maxZ) {
  auto* track = dynamic_cast<VTrackVRML*>(host.GetTrack());
  for (int i = 0; track && i < track->GetNodeCount(); i++) {
    const VTrackNode* n = track->GetNode(i);
    if (!n || !n->geode || n->name != "buildings") continue;
    const DGeob* g = n->geode->GetGeob(0);
    if (!g || g->vertices < 36) return false;
    *minX = *minZ = 1e9f;
    *maxX = *maxZ = -1e9f;
    for (int v = 0; v < 36; v++) {
      *minX = std::min(*minX, g->vertex[3 * v]);
      *maxX = std::max(*maxX, g->vertex[3 * v]);
      *minZ = std::min(*minZ, g->vertex[3 * v + 2]);
      *maxZ = std::max(*maxZ, g->vertex[3 * v + 2]);
    }
    return true;
  }
  return false;
}

// The car put on the ground 5 m before the first building's wall at atMs,
// facing it, at speed (m/s) towards it; the music off, the crowd far away.
// Along (the scratch): the car beside the wall, heading 10 degrees into it
// at speed, so that it grinds along the wall.
// The track's own materials (when given) go into its materials.ini.
int RecordHit(float speed, int atMs, int totalMs, std::string* wav, int* hitAtMs, bool along = false,
              const std::string& trackMaterials = "") {
  bool done = false;
  auto hit = [&](RaceHost& host, int ms) {
    if (done || ms < atMs) return 0;
    done = true;
    *hitAtMs = racehosttest::RecordedMs(kRate, 1);
    float x0, x1, z0, z1;
    if (!FirstBuilding(host, &x0, &x1, &z0, &z1)) return 13;
    VCar* car = host.GetVehicle(0);
    // The ground's height beside the building.
    VSurfaceInfo ground;
    ground.distance = 0;
    host.GetTrack()->GetSurfaceInfo(DVector3(x0 - 3, 50, z0 + 1), DVector3(0, -100, 0), &ground);
    const float y = ground.distance >= 1 ? -2.1f : ground.y;
    if (along) {
      const DVector3 front(x0 - 1.3f, y, z0 + 1), heading(0.17f, 0, 0.985f);  // 10 degrees into it
      car->Warp(VCarPlacement{front, front - heading});
      car->SetVelocity(heading * speed);
    } else {
      const DVector3 front(x0 - 5, y, (z0 + z1) / 2);
      car->Warp(VCarPlacement{front, front - DVector3(1, 0, 0)});
      car->SetVelocity(DVector3(speed, 0, 0));
    }
    car->SetRotationalVelocity(DVector3(0, 0, 0));
    return 0;
  };
  return RecordChild(false, 1190, 1000, 0, totalMs, wav, false, hit, trackMaterials);
}

// A race of the sample field with every sound the installation has (the
// start lights' horns, the cars' engines, the crowd at the line, the music),
// recorded in real time from the grid through the lights and the start to
// the race's end: the race is set to end 2 s after the green, its flag falls
// while the whole field pulls away at full throttle past the crowd.
// Stereo 22,050 Hz, heard from the first car's chase camera; the computer
// drivers drive every car. The recording goes on for 1.5 s after the flag (at
// most totalMs in all). Returns 0, the recording's bytes and how long
// before the recording's end the flag fell (ms).
int RecordField(int cars, int totalMs, std::string* wavOut, int* flagBeforeEndMs) {
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  testkit::OpenTestApp("racehost", "Race host sounds test", 320, 240);
  marlGetDGlobal();
  RaceHost::Options o = racehosttest::SampleCars(cars);
  o.settings = [=](QInfo* info) { racehosttest::RecordSoundToOutWav(info, kRate); };
  std::chrono::steady_clock::time_point flag{};
  {
    RaceHost host(o);
    if (!host.IsOk()) return 10;
    const auto t0 = std::chrono::steady_clock::now();
    host.Start();
    VScene* scene = host.GetManager()->GetScene();
    for (int i = 0; i < scene->GetCarCount(); i++) host.GetVehicle(i)->EnableAI();
    scene->SetFocusCar(host.GetVehicle(0));
    scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
    VRace* race = host.GetManager()->GetRace();
    bool endSet = false;
    for (auto now = t0; now - t0 < std::chrono::milliseconds(totalMs);
         now = std::chrono::steady_clock::now()) {
      // At the green the race is set to end in 2 s (as the console's "race
      // end 2" sets it).
      if (!endSet && race->GetState() == VRace::RUNNING) {
        race->EndRaceIn(2);
        endSet = true;
      }
      if (flag == std::chrono::steady_clock::time_point{} && race->GetState() >= VRace::FINISH_FLAG)
        flag = now;
      if (flag != std::chrono::steady_clock::time_point{} && now - flag > std::chrono::milliseconds(1500))
        break;
      racehosttest::FrameAndPaint(host);
    }
  }
  if (flag == std::chrono::steady_clock::time_point{}) return 33;
  *wavOut = racehosttest::CloseRecordedRace();
  *flagBeforeEndMs = int(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - flag).count());
  return 0;
}

// The largest sample magnitude of a 16-bit recording's samples from
// fromMs on (stereo) and how many stand at full scale (32767 or -32768).
struct Peak {
  int largest = 0;
  long atFullScale = 0;
  long samples = 0;
};
Peak PeakOf(const std::string& wav, int fromMs = 0) {
  Peak p;
  const racehosttest::WavSamples data = racehosttest::WavSamplesOf(wav);
  for (size_t i = data.from + size_t(fromMs) * kRate / 1000 * 4; i + 1 < data.from + data.bytes; i += 2) {
    const int v = int16_t(uint8_t(wav[i]) | (uint8_t(wav[i + 1]) << 8));
    p.largest = std::max(p.largest, std::abs(v));
    p.atFullScale += v >= 32767 || v <= -32768;
    p.samples++;
  }
  return p;
}

}  // namespace sounds

// The music: the race plays its first song (data/music/song.wav) from the
// start; nothing else is heard (the crowd is far away).
int MusicChild() {
  testkit::TempDir dir(true);
  std::string wav;
  if (const int rc = sounds::RecordChild(true, 1190, 1000, 0, 6000, &wav)) return rc;
  const double music = sounds::Loudness(wav, 1000, 5500, 1);
  std::fprintf(stderr, "music %.0f\n", music);
  return music > 600 ? 0 : 20;
}

// The ambient source: silent while the crowd is far from the listener
// (beyond its 80 m), heard once it is within its radius (the music off).
int AmbientChild() {
  testkit::TempDir dir(true);
  std::string wav;
  if (const int rc = sounds::RecordChild(false, 1190, 1000, 3000, 7000, &wav)) return rc;
  const double far = sounds::Loudness(wav, 1000, 2900, 1), near = sounds::Loudness(wav, 4000, 6500, 1);
  std::fprintf(stderr, "far %.0f near %.0f\n", far, near);
  if (far > 200) return 21;
  return near > 1000 ? 0 : 22;
}

// The wrong-way flag: the standing car is pushed backwards along the track
// once the race runs until it gets the flag (the picture and the sound fade
// with it), held there, then driven forwards until the flag goes. The music
// (the only sound: the crowd is far away, the car's engine off) is heard
// before the flag, not under it, and again once the flag has gone. The
// moments are marked in the recording as the race reaches them.
int WrongWayChild() {
  testkit::TempDir dir(true);
  std::string wav;
  enum { STANDING, BACKWARDS, FORWARDS } phase = STANDING;
  int flagAt = -1, clearAt = -1, standingEnd = -1;
  auto drive = [&](RaceHost& host, int) {
    VCar* car = host.GetVehicle(0);
    const VTrack* track = host.GetTrack();
    if (!car || !track || track->grid.empty()) return 40;
    const VTrackPos& g = track->grid[0];
    DVector3 ahead(g.from[0] - g.to[0], 0, g.from[2] - g.to[2]);
    if (!(ahead.Length() > 0)) return 41;
    ahead = ahead * (1 / ahead.Length());
    const int now = racehosttest::RecordedMs(sounds::kRate, 1);
    const bool flagged = (car->raceFlags & VCar::RACE_WRONG_DIRECTION) != 0;
    switch (phase) {
      case STANDING:
        if (host.GetManager()->GetRace()->GetState() == VRace::RUNNING && now >= 2500) {
          standingEnd = now;
          phase = BACKWARDS;
        }
        return 0;
      case BACKWARDS:
        if (flagged && flagAt < 0) flagAt = now;
        if (flagAt >= 0 && now >= flagAt + 2000) phase = FORWARDS;
        car->SetVelocity(ahead * -8.0f);
        return 0;
      case FORWARDS:
        if (!flagged && clearAt < 0) clearAt = now;
        if (clearAt >= 0 && now >= clearAt + 3000) return -1;
        car->SetVelocity(ahead * 8.0f);
        return 0;
    }
    return 0;
  };
  if (const int rc = sounds::RecordChild(true, 1190, 1000, 0, 60000, &wav, false, drive)) return rc;
  if (flagAt < 0) return 42;
  if (clearAt < 0) return 43;
  const double before = sounds::Loudness(wav, standingEnd - 1000, standingEnd, 1),
               under = sounds::Loudness(wav, flagAt + 500, flagAt + 2000, 1),
               after = sounds::Loudness(wav, clearAt + 1000, clearAt + 3000, 1);
  std::fprintf(stderr, "wrong way: before %.0f, under the flag %.0f, after it %.0f\n", before, under, after);
  if (before < 600) return 44;
  if (under > before / 4) return 45;
  return after > before / 2 ? 0 : 46;
}

// The engine loops of the field that play now and are heard: a car's
// accelerating or decelerating loop with a voice and a volume above 0.
int EnginesPlaying(RaceHost& host) {
  int n = 0;
  VScene* scene = host.GetManager()->GetScene();
  for (int i = 0; i < scene->GetCarCount(); i++) {
    VCar* car = host.GetVehicle(i);
    for (int set : {VCarSounds::ACCELERATE_OUT, VCarSounds::DECELERATE_OUT}) {
      VAudioset* s = car ? car->GetSoundSet(set) : nullptr;
      VAudioProducer* p = s ? s->GetProducer(0) : nullptr;
      QSampleChannel* ch = p ? p->GetChannel() : nullptr;
      if (ch && ch->IsPlaying() && ch->GetVolume() > 0) n++;
    }
  }
  return n;
}

// The field's sounds of every kind (engines, skids, wind, contacts) that
// play now and are heard.
int CarSoundsPlaying(RaceHost& host) {
  int n = 0;
  VScene* scene = host.GetManager()->GetScene();
  for (int i = 0; i < scene->GetCarCount(); i++) {
    VCar* car = host.GetVehicle(i);
    for (int set = 0; car && set < VCarSounds::SETS; set++) {
      VAudioset* s = car->GetSoundSet(set);
      for (int k = 0; s && k < s->GetProducerCount(); k++) {
        VAudioProducer* p = s->GetProducer(k);
        QSampleChannel* ch = p ? p->GetChannel() : nullptr;
        if (ch && ch->IsPlaying() && ch->GetVolume() > 0) n++;
      }
    }
  }
  return n;
}

// A crash at the start, as a race has it: a full grid (twenty cars, their
// engines running before the lights) with the crowd beside the first car
// and the audio's own pool of voices, and eight cars thrown at a
// building's wall at once, four times, 300 ms apart: a burst of contact
// sounds that wants more voices than the pool has. Before it the crowd's
// loop and the engines' loops play; 2 s after the last throw (the contacts
// over) the crowd's loop plays again, beside the listener and so heard
// before the engines of the far cars, and engine loops play on (those of
// far cars may give their voices to sounds nearer the listener).
int LoopsAfterABurstOfContactsChild() {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  testkit::OpenTestApp("racehost", "Race host sounds test", 320, 240);
  marlGetDGlobal();
  RaceHost::Options o = racehosttest::SampleCars(20);
  o.settings = [](QInfo* info) {
    racehosttest::RecordSoundToOutWav(info, sounds::kRate);
    info->SetInt("music.menu.volume1", 0);
    info->SetInt("music.race.volume1", 0);
  };
  int enginesBefore = -1, heardBefore = -1, voicesBefore = -1, throws = 0;
  {
    RaceHost host(o);
    if (!host.IsOk()) return 10;
    host.Start();
    VScene* scene = host.GetManager()->GetScene();
    if (scene->GetCarCount() != 20) return 11;
    VCar* first = host.GetVehicle(0);
    scene->SetFocusCar(first);
    scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
    if (host.GetTrack()->audioSources.empty()) return 12;
    VTrackAudio& crowd = host.GetTrack()->audioSources[0];
    float x0, x1, z0, z1;
    if (!sounds::FirstBuilding(host, &x0, &x1, &z0, &z1)) return 13;
    VSurfaceInfo ground;
    ground.distance = 0;
    host.GetTrack()->GetSurfaceInfo(DVector3(x0 - 3, 50, z0 + 1), DVector3(0, -100, 0), &ground);
    const float y = ground.distance >= 1 ? -2.1f : ground.y;
    const auto t0 = std::chrono::steady_clock::now();
    auto ms = [&] {
      return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                     .count());
    };
    int nextThrow = 3000;
    for (;;) {
      const int now = ms();
      if (now > 60000) return 14;
      crowd.pos[0] = first->position.x + 2;
      crowd.pos[1] = first->position.y + 1;
      crowd.pos[2] = first->position.z;
      if (throws == 0 && now >= nextThrow) {
        enginesBefore = EnginesPlaying(host);
        heardBefore = CarSoundsPlaying(host);
        voicesBefore = platform::AudioVoicesHeard();
        std::fprintf(stderr,
                     "before the burst: %d engine loops of %d car sounds, %d of %d voices heard, crowd %s\n",
                     enginesBefore, heardBefore, voicesBefore, platform::AudioVoiceCount(),
                     crowd.producer && crowd.producer->IsPlaying() ? "playing" : "silent");
        if (!crowd.producer || !crowd.producer->IsPlaying()) return 15;
        if (enginesBefore < 4) return 16;
      }
      if (throws < 4 && now >= nextThrow) {
        // Cars 0 to 7 side by side, 4 or 7 m before the wall, at 20 m/s
        // (the listener goes with the first, and the crowd beside it).
        for (int i = 0; i < 8; i++) {
          VCar* car = host.GetVehicle(i);
          const DVector3 front(x0 - 4 - 3 * float(i % 2), y, z0 + (z1 - z0) * float(i + 1) / 9);
          car->Warp(VCarPlacement{front, front - DVector3(1, 0, 0)});
          car->SetVelocity(DVector3(20, 0, 0));
          car->SetRotationalVelocity(DVector3(0, 0, 0));
        }
        throws++;
        nextThrow = now + 300;
      }
      // From 2 s after the last throw, for a second (or until the pool is
      // as full of heard sounds as before): the crowd plays at every frame,
      // and engines are heard. (Under load a voice may stay free for that
      // second, kept for a loop that no longer asks for it.)
      if (throws == 4 && now >= nextThrow + 2000) {
        const int engines = EnginesPlaying(host), heard = CarSoundsPlaying(host);
        const bool crowdPlays = crowd.producer && crowd.producer->IsPlaying();
        const int voices = platform::AudioVoicesHeard();
        if (!crowdPlays || voices >= voicesBefore || now >= nextThrow + 3000) {
          std::fprintf(stderr,
                       "after the burst: %d engine loops of %d car sounds, %d voices heard, crowd %s\n",
                       engines, heard, voices, crowdPlays ? "playing" : "silent");
          if (!crowdPlays) return 17;
          if (engines < 4) return 19;
          break;
        }
      }
      racehosttest::FrameAndPaint(host);
    }
  }
  racehosttest::CloseRecordedRace();
  return 0;
}

// The car-body and concrete pair without sounds, as the track's own
// materials: the same run heard without its contact sounds.
const char* const kSilentPair = "pair_carbody&concrete\n{\n  elasticity=0.2\n}\n";

// The contact sound: the car driven into a building's concrete wall at
// 15 m/s; its impact is heard over the same run with a silent pair (whose
// rolling and the hit's own car sounds are heard in both).
int ImpactChild(bool contactSounds, double* out) {
  std::string wav;
  int hitAt = 0;
  if (const int rc = sounds::RecordHit(15, 2000, 4000, &wav, &hitAt, false, contactSounds ? "" : kSilentPair))
    return rc;
  *out = sounds::Loudness(wav, hitAt, hitAt + 1000, 1);
  return 0;
}

// The scratch: the car grinding along the wall at 8 m/s, with the pair's
// scratch alone (no impact; as the track's own materials) against a silent
// pair.
int ScratchChild(bool contactSounds, double* out) {
  const std::string scratchOnly =
      "pair_carbody&concrete\n{\n  sound\n  {\n    scratch\n    {\n      file=scratch_concrete.wav\n"
      "      factor=0.0002\n      forcethreshold=200\n      anglethreshold=2\n      smoothness=0.8\n    }\n"
      "  }\n}\n";
  std::string wav;
  int hitAt = 0;
  if (const int rc =
          sounds::RecordHit(8, 2000, 4000, &wav, &hitAt, true, contactSounds ? scratchOnly : kSilentPair))
    return rc;
  *out = sounds::Loudness(wav, hitAt + 200, hitAt + 1200, 1);
  return 0;
}

// The mix stays below full scale through a race's loudest moments: a full
// grid (the twenty cars the race host allows) beside the crowd, the start
// lights' horns and the music, every car pulling away, and the flag with
// the field at full throttle. The flag's moment (from 500 ms before it)
// is looked at on its own as well.
int FullScaleChild() {
  testkit::TempDir dir(true);
  std::string wav;
  int flagBeforeEnd = 0;
  if (const int rc = sounds::RecordField(20, 16000, &wav, &flagBeforeEnd)) return rc;
  // VT_KEEP_WAV names a file where the recording is kept for a listen.
  if (const char* keep = std::getenv("VT_KEEP_WAV")) testkit::WriteFile(keep, wav);
  const sounds::Peak p = sounds::PeakOf(wav);
  const int lengthMs = int(p.samples * 1000 / (sounds::kRate * 2));
  const sounds::Peak f = sounds::PeakOf(wav, std::max(0, lengthMs - flagBeforeEnd - 500));
  std::fprintf(stderr,
               "race: %ld samples, largest %d, %ld at full scale; flag: largest %d, %ld at full scale\n",
               p.samples, p.largest, p.atFullScale, f.largest, f.atFullScale);
  if (p.samples < sounds::kRate * 2 * 5) return 30;
  if (p.largest < 2000 || f.largest < 2000) return 31;   // something is heard
  if (f.samples < sounds::kRate * 2 * 3 / 2) return 34;  // the flag's moment is in the recording
  return p.atFullScale == 0 && p.largest < 32000 ? 0 : 32;
}

// One recording in a child of its own: its loudness comes back through a
// file of the parent's in the temporary folder. The child runs the test
// again from its start: it finds the parent's file through the environment
// it inherited.
double Heard(int (*child)(bool, double*), bool contactSounds) {
  const std::string var = std::string("VT_RACESOUNDS_LOUDNESS_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                          (contactSounds ? "_1" : "_0");
  const std::string mine =
      (fs::temp_directory_path() / (var + "_" + std::to_string(getpid()) + ".txt")).string();
  setenv(var.c_str(), mine.c_str(), 0);  // a child keeps its parent's
  const std::string file = std::getenv(var.c_str());
  if (file == mine) std::remove(file.c_str());
  EXPECT_EXIT(
      {
        double v = 0;
        int rc;
        {
          testkit::TempDir dir(true);
          rc = child(contactSounds, &v);
        }
        testkit::WriteFile(file, std::to_string(v));
        std::exit(rc);
      },
      ::testing::ExitedWithCode(0), "");
  const double v = fs::exists(file) ? std::stod(testkit::ReadFile(file)) : -1;
  std::remove(file.c_str());
  return v;
}

}  // namespace

TEST(RaceHostRaceSounds, ACarHittingAWallIsHeard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const double silent = Heard(ImpactChild, false), heard = Heard(ImpactChild, true);
  std::fprintf(stderr, "impact: silent pair %.0f, with its sounds %.0f\n", silent, heard);
  EXPECT_GT(heard, silent + 300);
}

TEST(RaceHostRaceSounds, ACarScratchingAlongAWallIsHeard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const double silent = Heard(ScratchChild, false), heard = Heard(ScratchChild, true);
  std::fprintf(stderr, "scratch: silent pair %.0f, with its sounds %.0f\n", silent, heard);
  EXPECT_GT(heard, silent + 300);
}

TEST(RaceHostRaceSounds, TheRacePlaysTheMusicsFirstSong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(MusicChild()), ::testing::ExitedWithCode(0), "");
}

TEST(RaceHostRaceSounds, AnAmbientSourceIsHeardWithinItsRadius) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(AmbientChild()), ::testing::ExitedWithCode(0), "");
}

TEST(RaceHostRaceSounds, TheSoundComesBackWhenTheWrongWayFlagGoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(WrongWayChild()), ::testing::ExitedWithCode(0), "");
}

TEST(RaceHostRaceSounds, TheEngineAndCrowdLoopsPlayOnAfterABurstOfContacts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(LoopsAfterABurstOfContactsChild()), ::testing::ExitedWithCode(0), "");
}

TEST(RaceHostRaceSounds, TheMixStaysBelowFullScaleAtTheStartAndAtTheFlag) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(FullScaleChild()), ::testing::ExitedWithCode(0), "");
}
