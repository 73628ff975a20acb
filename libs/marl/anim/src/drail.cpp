/*
 * Holds cameras in the order they were added, duplicates included, without deleting them;
 * GetCamera returns null for an index outside the list.
 */
#include <marl/drail.h>
#include <tessel/qdebug.h>

DRail::DRail() {}

DRail::~DRail() {}

bool DRail::AddCamera(DCamera* camera) {
  cameras.push_back(camera);
  return true;
}

DCamera* DRail::GetCamera(int index) const {
  if (index < 0 || index >= GetCameraCount()) {
    qerr("DRail:GetCamera(%d) out of range (0..%d)", index, GetCameraCount() - 1);
    return nullptr;
  }
  return cameras[size_t(index)];
}
