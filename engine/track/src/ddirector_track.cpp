/*
 * Runs one chooser callback, shared by all directors, on each step, or nothing while none is set.
 * SetRail replaces the rail list and clears the current rail, camera and index with it.
 */
#include <engine/track/ddirector_track.h>

#include <utility>

namespace {
DDirector_Track::Chooser& ChooserSlot() {
  static DDirector_Track::Chooser chooser;
  return chooser;
}
}  // namespace

DDirector_Track::DDirector_Track() = default;

DDirector_Track::~DDirector_Track() = default;

void DDirector_Track::Step(float dt) {
  (void)dt;
  if (const Chooser& c = ChooserSlot()) c();
}

void DDirector_Track::SetChooser(Chooser chooser) {
  ChooserSlot() = std::move(chooser);
}

void DDirector_Track::SetRail(DRail* rail) {
  rails.clear();
  if (rail) rails.push_back(rail);
  currentRail = nullptr;
  currentCamera = nullptr;
  currentIndex = 0;
}
