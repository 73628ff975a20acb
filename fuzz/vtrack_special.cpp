// Fuzz target: the special settings reader (special.ini of a track). Loads
// arbitrary ini text and checks the list limits; then runs what the file
// drives: every track camera follows a car through a few frames and steps
// (zones, zooms, dolly, springs, key-frame paths), and a car's move is
// checked against every line (trigger lines with their allow-list). Then
// the save into the text read: loading what it gave and saving again
// changes nothing (the save and the loader read every key alike).
#include <engine/track/dcamera_tcamera.h>
#include <engine/track/vfollowedcar.h>
#include <engine/track/vtrack.h>

#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"

namespace {

class Car : public VFollowedCar {
 public:
  DVector3 GetFollowPosition() const override { return position; }
  DVector3 GetFollowVelocity() const override { return DVector3(0, 0, 10); }
  float GetTrackDistance() const override { return distance; }
  DVector3 position;
  float distance = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  auto tree = std::make_unique<QInfo>("", QInfo::QUIET);
  tree->ReadText(reinterpret_cast<const char*>(data), size);
  auto saved = std::make_unique<QInfo>("", QInfo::QUIET);
  saved->ReadText(reinterpret_cast<const char*>(data), size);
  VTrack t;
  t.SetDir("/nonexistent/fuzz/track");
  if (!t.LoadSpecial(std::move(tree))) std::abort();
  if (t.grid.size() > VTrack::MAX_GRID || t.pit.size() > VTrack::MAX_PIT) std::abort();
  if (t.timelines.size() > VTrack::MAX_TIMELINE || t.triggerLines.size() > VTrack::MAX_TRIGGER) std::abort();
  if (t.trackCams.empty() || t.trackCams.size() > VTrack::MAX_TRACKCAM) std::abort();
  if (t.wayPoints.size() > VTrack::MAX_WAYPOINT || t.audioSources.size() > VTrack::MAX_AUDIO) std::abort();
  if (t.GetRail()->GetCameraCount() != t.GetTrackCamCount()) std::abort();
  if (!t.sun) std::abort();

  // The car drives along the first camera's path line, through its zone.
  Car car;
  const VTrackCam& first = *t.GetTrackCam(0);
  const DVector3 from(first.pos[0], first.pos[1], first.pos[2]);
  const DVector3 to(first.pos2[0], first.pos2[1], first.pos2[2]);
  for (int i = 0; i < t.GetTrackCamCount(); i++) {
    VTrackCam* cam = t.GetTrackCam(i);
    cam->SetCar(i % 2 ? nullptr : &car);
    for (int f = -2; f <= 2; f++) {
      car.position = from + (to - from) * float(f);
      car.distance = 50.0f * float(f + 2);
      cam->GetAdapter()->Update();
      cam->GetAdapter()->Step(0.001f);
      (void)cam->IsCarInZone();
      (void)cam->IsCarFarAway();
    }
  }
  // A step across each line's middle.
  auto across = [&t](const VTimeLine& l) {
    DVector3 m = (l.GetFrom() + l.GetTo()) * 0.5f;
    DVector3 n = l.GetPlane().normal * 0.05f;
    (void)l.IsCrossed(m - n, m + n);
    (void)t.CheckTriggerLines(m - n, m + n);
  };
  for (const VTimeLine& l : t.timelines) across(l);
  for (const VTriggerLine& l : t.triggerLines) across(l);

  // The save into the text read, written out as its file: a track loaded
  // from that file and saved into it again changes nothing.
  t.WriteSpecial(*saved);
  static const std::string file = "/tmp/fuzz_vtrack_special." + std::to_string(getpid()) + ".ini";
  if (!saved->Write(file.c_str())) return 0;
  VTrack u;
  u.SetDir("/nonexistent/fuzz/track");
  if (!u.LoadSpecial(std::make_unique<QInfo>(file.c_str(), QInfo::QUIET))) std::abort();
  QInfo reread(file.c_str(), QInfo::QUIET);
  u.WriteSpecial(reread);
  if (reread.IsModified()) std::abort();
  return 0;
}
