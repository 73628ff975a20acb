// The scene's HUD views: which view of the focused car paints for the
// camera mode, the global views over it, and the cockpit view in the world.
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vview.h>
#include <engine/session/vviewset.h>

#include <marl/dgl.h>

void VScene::PaintViews() {
  if (!vmgr || !(vmgr->GetFlags() & VManager::SHOW_VIEWS) || vmgr->GetKind() == 1) return;
  if (VSceneCar* car = focusCar) {
    VViewSet* set = car->viewSet;
    if (!set) return;
    VView* view = nullptr;
    switch (camMode) {
      case CAM_MODE_TRACK:
      case CAM_MODE_DIRECTOR:
        view = set->GetView(VViewSet::SLOT_TV);
        if (!view) view = set->GetView(VViewSet::SLOT_DEFAULT);
        break;
      case CAM_MODE_HELI:
        break;
      default:
        // An interior camera shows the in-car view (nothing when the set
        // has none); any other the default view.
        view = car->IsInteriorCamera(cameraIndex) ? set->GetView(VViewSet::SLOT_INCAR)
                                                  : set->GetView(VViewSet::SLOT_DEFAULT);
        break;
    }
    if (view) view->Paint2D();
  }
  if (VView* global = globalViews ? globalViews->GetView(VViewSet::SLOT_DEFAULT) : nullptr) global->Paint2D();
}

void VScene::PaintCarInterior() {
  VSceneCar* car = focusCar;
  VView* view = car && car->viewSet ? car->viewSet->GetView(VViewSet::SLOT_3D) : nullptr;
  if (!view) return;
  const DGL& gl = DGL::Get();
  GLint mode = GL_MODELVIEW;
  gl.GetIntegerv(GL_MATRIX_MODE, &mode);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  // The body's frame: its rotation (row order) and position, column-major.
  const float* r = car->rotation;
  const float m[16] = {r[0],
                       r[3],
                       r[6],
                       0,
                       r[1],
                       r[4],
                       r[7],
                       0,
                       r[2],
                       r[5],
                       r[8],
                       0,
                       car->position.x,
                       car->position.y,
                       car->position.z,
                       1};
  gl.MultMatrixf(m);
  view->Paint3D();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  gl.MatrixMode(GLenum(mode));
}
