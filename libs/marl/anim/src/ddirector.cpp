#include <marl/dcamera.h>
#include <marl/ddirector.h>
#include <marl/drail.h>
#include <marl/marlrandom.h>

namespace {
// Redraws before a draw naming the current camera is taken after all: a rail
// that holds the current camera in every place (the same camera added twice)
// must not stall the step.
constexpr int kMaxRedraws = 100;
}  // namespace

DDirector::DDirector() : currentRail(nullptr), currentCamera(nullptr), currentIndex(0) {}

DDirector::~DDirector() {}

void DDirector::AddRail(DRail* rail) {
  rails.push_back(rail);
}

void DDirector::SelectCamera(DRail* rail, int index) {
  currentRail = rail;
  currentCamera = rail ? rail->GetCamera(index) : nullptr;
  currentIndex = index;
  if (currentCamera) currentCamera->Activate();
}

int DDirector::DrawCameraIndex(DRail* rail) const {
  int n = rail->GetCameraCount();
  if (n <= 0) return -1;
  int index = marlRandom() % n;
  if (rail == currentRail && n >= 2) {
    for (int i = 0; i < kMaxRedraws && rail->GetCamera(index) == currentCamera; i++) index = marlRandom() % n;
  }
  return index;
}
