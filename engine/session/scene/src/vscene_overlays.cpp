// The scene's world-pass painting (the cockpit view and the best line run
// by the world callback node) and the debug overlays drawn into the 3-D
// picture after the world.
//
// Debug overlays, in the order they paint, each while its manager flag is
// on (the main ini key in brackets sets it at start-up):
//
//   flag (key)                          what is drawn
//   DBG_SHOW_SPLINE_TRIS (gfx.show_spline_tris)  the road's triangles
//   DBG_SHOW_AI_LINES (gfx.show_ai_lines)        the first car's driving lines
//   DBG_SHOW_TIMELINES (gfx.show_timelines)      the track's timelines
//   X_SHOW_TRACK_LINES (run time only)           posts and edges of every line
//   DBG_SHOW_TRIGGERLINES (gfx.show_triggerlines) the trigger lines
//   DBG_SHOW_CAR_BBOX (gfx.show_car_bbox)        the local car's body box
//   DBG_WIRE_PHYSICS (gfx.wire_physics)          the physics world's wireframe
//   DBG_SHOW_MOVABLES_BBOX (gfx.show_movables_bbox) movables' debug views
//   X_SHOW_AERO (gfx.show_aero)                  each car's wake cone
//   DBG_SHOW_CAR_POINTS (gfx.show_car_points)    axes, eye and car points
//
// Before the first overlay that is on, the model-view matrix is pushed and
// loaded with the scene camera's view; after the last it is popped.
#include <engine/session/vailines.h>
#include <engine/session/vbestline.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/session/vview.h>
#include <engine/session/vviewset.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>

#include <marl/dbox.h>
#include <marl/dcamera.h>
#include <marl/dgl.h>
#include <tessel/qinfo.h>
#include <world/worldcallbacknode.h>
#include <world/worldforegroundnode.h>
#include <world/worldscene.h>

namespace {

bool SceneMultiviewActive() {
  VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
  return mv && (mv->IsMaster() || mv->IsSlave());
}

// The model-view matrix saved (in model-view mode) around a painter, and
// the matrix mode before it put back.
class SavedModelView {
 public:
  SavedModelView() {
    const DGL& gl = DGL::Get();
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
  }
  ~SavedModelView() {
    const DGL& gl = DGL::Get();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.MatrixMode(GLenum(mode));
  }
  SavedModelView(const SavedModelView&) = delete;
  SavedModelView& operator=(const SavedModelView&) = delete;

 private:
  GLint mode = GL_MODELVIEW;
};

void Vertex(const DVector3& v) {
  DGL::Get().Vertex3f(v.x, v.y, v.z);
}

// The twelve edges of a box of the car's frame, in world coordinates.
void PaintCarBox(const VSceneCar& car, const DBox& box) {
  DVector3 c[8];
  for (int i = 0; i < 8; i++)
    c[i] = car.CarToWorld(DVector3(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                                   i & 4 ? box.max.z : box.min.z));
  static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  const DGL& gl = DGL::Get();
  gl.Begin(GL_LINES);
  for (const auto& e : kEdges) {
    Vertex(c[e[0]]);
    Vertex(c[e[1]]);
  }
  gl.End();
}

// One group of the car-points overlay: points of the car's frame in one
// colour and size.
void PaintPointGroup(const VSceneCar& car, const DVector3* points, int n, float size, float r, float g,
                     float b) {
  const DGL& gl = DGL::Get();
  gl.PointSize(size);
  gl.Color4f(r, g, b, 1);
  gl.Begin(GL_POINTS);
  for (int i = 0; i < n; i++) Vertex(car.CarToWorld(points[i]));
  gl.End();
}

// Reference points of one car: its origin (15 px white), the corners of its
// body box (5 px cyan) with the box's centre (8 px blue), the eye of its
// first camera (10 px magenta) and, with dbg_car.move_cg, the moved centre
// of gravity (2 px yellow, and a line to it from the origin).
void PaintCarReferencePoints(const VSceneCar& car, bool moveCG) {
  const DGL& gl = DGL::Get();
  const DVector3 origin(0, 0, 0);
  PaintPointGroup(car, &origin, 1, 15, 1, 1, 1);
  DBox box;
  if (car.GetBodyBox(&box)) {
    DVector3 corners[8];
    for (int i = 0; i < 8; i++)
      corners[i].Set(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                     i & 4 ? box.max.z : box.min.z);
    PaintPointGroup(car, corners, 8, 5, 0, 1, 1);
    const DVector3 centre((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2,
                          (box.min.z + box.max.z) / 2);
    PaintPointGroup(car, &centre, 1, 8, 0, 0, 1);
  }
  if (car.GetCamera(0)) {
    const DVector3 eye = car.GetCameraEye(0);
    gl.PointSize(10);
    gl.Color4f(1, 0, 1, 1);
    gl.Begin(GL_POINTS);
    Vertex(eye);
    gl.End();
  }
  DVector3 cg;
  if (moveCG && car.GetCameraCGOffset(&cg)) {
    PaintPointGroup(car, &cg, 1, 2, 1, 1, 0);
    gl.Begin(GL_LINES);
    Vertex(car.CarToWorld(origin));
    Vertex(car.CarToWorld(cg));
    gl.End();
  }
}

}  // namespace

void VScene::WorldCallback(intptr_t scene) {
  VScene* s = scene ? reinterpret_cast<VScene*>(scene) : (vmgr ? vmgr->GetScene() : nullptr);
  if (s) s->PaintWorldCallback();
}

WorldCallbackNode* VScene::CreateWorldCallbackNode(WorldScene* graph, VScene* scene) {
  if (!graph) return nullptr;
  auto* node = new WorldCallbackNode(graph, "dials3D", WorldCallback, reinterpret_cast<intptr_t>(scene));
  graph->AddNode(node);
  return node;
}

void VScene::PaintWorldCallback() {
  // Painted after the fade overlay in the world's order: hidden behind the
  // fade as the HUD's 3-D views are, or they would show through the black.
  if (vmgr) {
    auto* fade = static_cast<WorldForegroundNode*>(vmgr->GetSlot(VManager::SLOT_FOREGROUND).object);
    if (fade && fade->GetValue() > 0.5f) return;
  }
  if (!SceneMultiviewActive()) PaintCarInterior();
  PaintBestLine();
}

void VScene::PaintBestLine() {
  if (!focusCar || !track) return;
  if (GetHooks().paintBestLine) {
    SavedModelView saved;
    GetHooks().paintBestLine(track, focusCar);
    return;
  }
  VTrackOverlays* overlays = vmgr && vmgr->GetKind() != 1 ? vmgr->GetTrackOverlays() : nullptr;
  if (!overlays) return;
  SavedModelView saved;
  overlays->GetBestLine().Paint(this);
}

void VScene::PaintSunFlare() {
  if (VSun* sun = track ? track->sun.get() : nullptr) sun->PaintFlare();
}

void VScene::PaintDebugOverlays() {
  if (!vmgr || !graph || SceneMultiviewActive()) return;
  const uint32_t dbg = vmgr->GetDebugFlags(), f3 = vmgr->GetFlags3();
  const DGL& gl = DGL::Get();
  bool begun = false;
  // The world's view, put in before the first overlay that is on.
  auto begin = [&]() {
    if (begun) return;
    begun = true;
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadMatrixf(graph->GetCamera()->modelView.GetM());
  };
  if ((dbg & VManager::DBG_SHOW_SPLINE_TRIS) && track) {
    begin();
    track->PaintSplines(nullptr, 0, false);
  }
  if ((dbg & VManager::DBG_SHOW_AI_LINES) && carCount > 0) {
    VRobot* robot = cars[0]->robot;
    const VAILines* lines = robot ? robot->GetLines() : nullptr;
    if (lines && !lines->IsEmpty()) {
      begin();
      gl.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
      gl.Disable(GL_LIGHTING);
      gl.Disable(GL_TEXTURE_2D);
      lines->Paint();
      gl.PopAttrib();
    }
  }
  if ((dbg & VManager::DBG_SHOW_TIMELINES) && track) {
    begin();
    VTrackOverlay::PaintTimelines(*track);
  }
  if ((f3 & VManager::X_SHOW_TRACK_LINES) && track) {
    begin();
    VTrackOverlay::PaintPositions(*track);
  }
  if ((dbg & VManager::DBG_SHOW_TRIGGERLINES) && track) {
    begin();
    VTrackOverlay::PaintTriggerLines(*track);
  }
  if (dbg & VManager::DBG_SHOW_CAR_BBOX) {
    VSceneCar* car = GetLocalCar();
    DBox box;
    if (car && car->GetBodyBox(&box)) {
      begin();
      gl.PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
      gl.Disable(GL_LIGHTING);
      gl.Disable(GL_TEXTURE_2D);
      gl.Color4f(1, 1, 0, 1);
      PaintCarBox(*car, box);
      gl.PopAttrib();
      car->PaintDebug();
    }
  }
  if (dbg & VManager::DBG_WIRE_PHYSICS) {
    begin();
    VTrackOverlay::PaintCollisionWireframe(vmgr->GetPhysicsWorld());
  }
  if (dbg & VManager::DBG_SHOW_MOVABLES_BBOX) {
    if (VMovableList* movables = track ? track->GetMovables() : nullptr) {
      begin();
      movables->PaintDebug(nullptr);
    }
  }
  if ((f3 & VManager::X_SHOW_AERO) && carCount > 0) {
    begin();
    gl.PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_DEPTH_TEST);
    for (int i = 0; i < carCount; i++) cars[i]->PaintAeroWake();
    gl.PopAttrib();
  }
  if (dbg & VManager::DBG_SHOW_CAR_POINTS) {
    begin();
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_TEXTURE_CUBE_MAP);
    gl.Color4f(1, 1, 1, 0.5f);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The world axes: 1 m along x (red), y (green) and z (blue).
    gl.Begin(GL_LINES);
    gl.Color4f(1, 0, 0, 1);
    gl.Vertex3f(0, 0, 0);
    gl.Vertex3f(1, 0, 0);
    gl.Color4f(0, 1, 0, 1);
    gl.Vertex3f(0, 0, 0);
    gl.Vertex3f(0, 1, 0);
    gl.Color4f(0, 0, 1, 1);
    gl.Vertex3f(0, 0, 0);
    gl.Vertex3f(0, 0, 1);
    gl.End();
    gl.Enable(GL_DEPTH_TEST);
    // The camera's eye: a half-transparent red post and a red point.
    DVector3 eye;
    graph->GetCamera()->GetFrom(&eye);
    gl.Color4f(1, 0, 0, 0.5f);
    gl.Begin(GL_LINES);
    gl.Vertex3f(eye.x, eye.y - 1, eye.z);
    gl.Vertex3f(eye.x, eye.y + 1, eye.z);
    gl.End();
    gl.PointSize(5);
    gl.Color4f(1, 0, 0, 1);
    gl.Begin(GL_POINTS);
    Vertex(eye);
    gl.End();
    gl.Disable(GL_DEPTH_TEST);
    const bool moveCG = vmgr->GetInfo() && vmgr->GetInfo()->GetInt("dbg_car.move_cg", 0) != 0;
    for (int i = 0; i < carCount; i++) PaintCarReferencePoints(*cars[i], moveCG);
    gl.PointSize(1);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_DEPTH_TEST);
  }
  if (begun) {
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
  }
}
