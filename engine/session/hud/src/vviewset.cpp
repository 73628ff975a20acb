/*
 * Owns a car's set of views: loading reads up to MAX_VIEWS of them from settings into the first
 * count slots, and Update passes the time step on to the elements of each loaded view. Both
 * loaders empty the set first, so a failed load leaves no old views behind.
 */
#include <engine/session/vviewset.h>

#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>

#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <cstdio>

VViewSet::VViewSet(VSceneCar* car_) : car(car_) {}

VViewSet::~VViewSet() {
  Destroy();
}

VViewSceneHooks& VViewSet::Hooks() {
  static VViewSceneHooks hooks;
  return hooks;
}

void VViewSet::SetCarInfo(const char* folder, const char* name, const DVector3& shift) {
  carFolder = folder ? folder : "";
  carName = name ? name : "";
  cgShift = shift;
}

bool VViewSet::Load(QInfo* info) {
  Destroy();
  if (!info) return true;
  // Views keep the order found: a file with views 0 and 2 fills slots 0
  // and 1.
  for (int n = 0; n < MAX_VIEWS; n++) {
    char path[32];
    std::snprintf(path, sizeof(path), "views.view%d", n);
    if (!info->PathExists(path)) continue;
    auto* v = new VView(this);
    v->Load(info, path);
    views[count++] = v;
  }
  return true;
}

bool VViewSet::LoadFile(const char* fileName) {
  Destroy();
  if (!fileName || !*fileName || !QFileExists(fileName)) return false;
  QInfo info(fileName, QInfo::QUIET);
  return Load(&info);
}

// Resetting count makes a second call harmless, as when LoadFile and then Load both clear the set.
void VViewSet::Destroy() {
  for (int i = 0; i < count; i++) {
    delete views[i];
    views[i] = nullptr;
  }
  count = 0;
}

void VViewSet::Update(float dt) {
  for (int i = 0; i < count; i++) {
    VView* v = views[i];
    for (int e = 0; e < v->GetElementCount(); e++) v->GetElement(e)->UpdateHold(dt);
  }
}
