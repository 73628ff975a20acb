/*
 * Keeps a cube map of the local car's surroundings up to date by redrawing some of its six faces
 * at a time. Render decides when and how many faces are due and works only through a Target:
 * Begin, then RenderFace (and ReadFace for a save) per face, then End. SceneEnvmapTarget is the
 * target for the running scene; it borrows the scene graph's own camera between Begin and End, so
 * every Begin needs its End. The two console commands draw nothing themselves, they leave a
 * request that a later Render picks up.
 */
#include <engine/session/vliveenvmap.h>

#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtrackoverlays.h>

#include <marl/dcamera.h>
#include <marl/dfbocubemap.h>
#include <marl/dgl.h>
#include <marl/dtexture.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldnode.h>
#include <world/worldscene.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace {

// Same order as kAxes and as OpenGL's face enums counted from GL_TEXTURE_CUBE_MAP_POSITIVE_X, so
// one index f serves the name, the axes and the GL face.
const char* const kPostFix[VLiveEnvmap::FACES] = {"lt", "rt", "up", "dn", "fw", "bw"};

// Right, up and forward axes of each face, the OpenGL cube-map orientation.
const float kAxes[VLiveEnvmap::FACES][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},   // +X
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},   // -X
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},     // +Y
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},   // -Y
    {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},    // +Z
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  // -Z
};

}  // namespace

const char* VLiveEnvmap::GetPostFix(int f) {
  return f >= 0 && f < FACES ? kPostFix[f] : "";
}

// Fills m column by column, as OpenGL reads it. For face 4 (+Z) and centre (10, 2, 5) the rows are
// (1, 0, 0), (0, -1, 0) and (0, 0, -1) and the translation is (-10, 2, 5); a point at (10, 2, 8)
// lands at (0, 0, -3), three units in front of the eye. An index out of range falls back to face
// 0.
void VLiveEnvmap::FaceViewMatrix(int f, const float c[3], float m[16]) {
  if (f < 0 || f >= FACES) f = 0;
  const float* r = kAxes[f][0];
  const float* u = kAxes[f][1];
  const float* fw = kAxes[f][2];
  // Rows right, up and backward (the eye looks down -z), then the centre to
  // the origin.
  const float rows[3][3] = {{r[0], r[1], r[2]}, {u[0], u[1], u[2]}, {-fw[0], -fw[1], -fw[2]}};
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 3; col++) m[col * 4 + row] = rows[row][col];
    // The translation is the negated centre measured along each row's axis, because the rotation
    // is applied before it.
    m[12 + row] = -(rows[row][0] * c[0] + rows[row][1] * c[1] + rows[row][2] * c[2]);
    m[row * 4 + 3] = 0;
  }
  m[15] = 1;
}

std::string VLiveEnvmap::GetFacePath(int f) const {
  return dumpFolder + "/track_" + GetPostFix(f) + ".tga";
}

// Writes one square face of side c as a 32-bit TGA. A side that is not positive or a buffer that
// is too short is refused before the file is opened, so an existing file stays as it was.
bool VLiveEnvmap::WriteFace(const char* path, int c, const std::vector<uint8_t>& rgba) {
  if (c <= 0 || rgba.size() < size_t(c) * size_t(c) * 4) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;  // true colour, uncompressed
  // TGA sizes are 16 bits, low byte first: a side of 512 is stored as 0, 2.
  header[12] = uint8_t(c & 0xFF);
  header[13] = uint8_t(c >> 8);
  header[14] = uint8_t(c & 0xFF);
  header[15] = uint8_t(c >> 8);
  header[16] = 32;
  header[17] = 8;  // bottom-left origin, eight alpha bits: rows as read
  // TGA keeps blue first, so red and blue change places while green and alpha stay.
  std::vector<uint8_t> bgra(size_t(c) * size_t(c) * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i];
    bgra[i + 3] = rgba[i + 3];
  }
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  ok = ok && std::fwrite(bgra.data(), 1, bgra.size(), f) == bgra.size();
  // fclose comes first in the expression so that the file is closed even after a failed write; its
  // own result counts too, since buffered data may only reach the disk here.
  return std::fclose(f) == 0 && ok;
}

void VLiveEnvmap::RequestSave() {
  saveRequested = true;
  CommandPrintf("Envmap will be saved in %s/track*.tga on next render.\n", dumpFolder.c_str());
}

// Returns the number of faces drawn, 0 when nothing was due or possible. The early returns leave
// saveRequested set, so a save waits for the first call that has a car and a face size.
int VLiveEnvmap::Render(Target& target) {
  if (settings.renderOnce && onceDone && !saveRequested) return 0;
  // With framesPerUpdate 3 two calls return here and the third draws; 0 or 1 draws on every call.
  // A pending save waits for this count as well.
  if (++frameCounter < settings.framesPerUpdate) return 0;
  frameCounter = 0;
  if (!target.HasCar()) return 0;
  const int c = target.GetFaceSize();
  if (c <= 0) return 0;
  // A save draws the whole cube, so every face written is this frame's.
  const bool save = saveRequested;
  // With sidesPerFrame 2 the updates draw faces 0 and 1, then 2 and 3, then 4 and 5. A save or
  // render-once ignores the setting and takes all six.
  int sides = save ? FACES : settings.sidesPerFrame;
  if (settings.renderOnce) sides = FACES;
  if (sides > FACES) sides = FACES;
  target.Begin();
  int saved = 0;
  std::string failed;
  if (save) {
    std::error_code ec;
    std::filesystem::create_directories(dumpFolder, ec);
  }
  std::vector<uint8_t> rgba;
  for (int i = 0; i < sides; i++) {
    // The face must be read back before the next one is drawn, because ReadFace reads whatever
    // framebuffer is bound and ignores the face index.
    target.RenderFace(face);
    if (save) {
      const std::string path = GetFacePath(face);
      if (target.ReadFace(face, c, &rgba) && WriteFace(path.c_str(), c, rgba))
        saved++;
      else if (failed.empty())
        failed = path;
    }
    // face is a member and survives the call, so the next update goes on where this one stopped.
    face = (face + 1) % FACES;
  }
  target.End();
  if (settings.renderOnce) onceDone = true;
  if (save) {
    saveRequested = false;
    if (saved == FACES) {
      CommandPrintf("Trackmap saved.\n");
    } else {
      // Names only the first file that failed; later faces are still tried.
      CommandPrintf("** Trackmap not saved: can't write '%s'.\n", failed.c_str());
      qwarn("VLiveEnvmap: can't write '%s'", failed.c_str());
    }
  }
  return sides;
}

// --- The scene's target -------------------------------------------------------

namespace {

// Draws faces in one of two ways. With a DFBOCubeMap in its manager slot each face is rendered
// straight into that cube's framebuffer; without one it is drawn into the framebuffer already
// bound and copied to the environment texture.
class SceneEnvmapTarget : public VLiveEnvmap::Target {
 public:
  VScene* Scene() const { return vmgr ? vmgr->GetScene() : nullptr; }
  DFBOCubeMap* Cube() const {
    return vmgr ? static_cast<DFBOCubeMap*>(vmgr->GetSlot(VManager::SLOT_LIVE_ENVMAP).object) : nullptr;
  }
  DTexture* EnvTexture() const {
    return vmgr ? static_cast<DTexture*>(vmgr->GetSlot(VManager::SLOT_ENVMAP_TEXTURE).object) : nullptr;
  }
  // The manager's world callback node and foreground node.
  static std::array<WorldNode*, 2> ManagerNodes() {
    if (!vmgr) return {nullptr, nullptr};
    return {static_cast<WorldNode*>(vmgr->GetSlot(VManager::SLOT_DIALS_NODE).object),
            static_cast<WorldNode*>(vmgr->GetSlot(VManager::SLOT_FOREGROUND).object)};
  }
  // Begin, RenderFace and End use the scene, its car and its graph without testing them, so this
  // must be true before they are called.
  bool HasCar() const override { return Scene() && Scene()->GetLocalCar() && Scene()->GetGraph(); }
  int GetFaceSize() const override {
    if (DFBOCubeMap* cube = Cube()) return cube->GetWidth();
    DTexture* t = EnvTexture();
    return t ? t->GetWidth() : 0;
  }
  void Begin() override {
    WorldScene* graph = Scene()->GetGraph();
    DCamera* cam = graph->GetCamera();
    // The world is painted with this same camera, so all its settings are kept here and End copies
    // them back.
    saved.CopyFrom(*cam);
    const float visibility = vmgr->GetInfo() ? vmgr->GetInfo()->GetFloat("fx.visibility", 0) : 0;
    const int c = GetFaceSize();
    cam->zNear = 0.1f;
    // A visibility of 0 would put the far plane on the eye.
    cam->zFar = visibility > 0.1f ? visibility : DCamera::FAR_PROJECTION_DISTANCE;
    // Square faces of 90 degrees each cover exactly a sixth of the surroundings, so neighbouring
    // faces meet at their edges.
    cam->aspect = 1;
    cam->fov = 90;
    cam->flags &= ~(DCamera::FLAG_FRUSTUM | DCamera::FLAG_MIRROR);
    cam->viewportX = cam->viewportY = 0;
    cam->viewportWidth = cam->viewportHeight = c;
    cam->method = DCamera::METHOD_MATRIX;
    cam->distance = 0;
    cam->target = DVector3(0, 0, 0);
    cam->position = DVector3(0, 0, 0);
    // Taken once per update, so all faces drawn between Begin and End share one eye point even
    // though RenderFace runs several times.
    const DVector3& p = Scene()->GetLocalCar()->position;
    centre[0] = p.x;
    centre[1] = p.y;
    centre[2] = p.z;
    // Neither the cockpit and the best line (the world callback node) nor
    // the fade over the picture belong in the car's surroundings.
    for (WorldNode* n : ManagerNodes())
      if (n) n->Disable();
    DGL::Get().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &oldFbo);
    if (DFBOCubeMap* cube = Cube()) DGL::Get().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, cube->GetFramebuffer());
  }
  void RenderFace(int f) override {
    const DGL& gl = DGL::Get();
    WorldScene* graph = Scene()->GetGraph();
    DCamera* cam = graph->GetCamera();
    VLiveEnvmap::FaceViewMatrix(f, centre, cam->cameraMatrix.m);
    const int c = GetFaceSize();
    if (DFBOCubeMap* cube = Cube()) {
      cube->SelectFace(f);
      gl.ClearColor(1, 0, 0, 0);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    graph->Render();
    if (!Cube()) {
      if (DTexture* t = EnvTexture()) {
        // The copy starts at the lower left corner of the framebuffer, where Begin put the c by c
        // viewport.
        t->Select();
        gl.CopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), 0, 0, 0, 0, 0, c, c);
      }
    }
  }
  bool ReadFace(int, int c, std::vector<uint8_t>* rgba) override {
    rgba->assign(size_t(c) * size_t(c) * 4, 0);
    const DGL& gl = DGL::Get();
    // Rows are packed without padding, as the buffer size of c * c * 4 assumes.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, c, c, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    return gl.GetError() == GL_NO_ERROR;
  }
  void End() override {
    const DGL& gl = DGL::Get();
    // Without the cube the faces were drawn into the framebuffer that was already bound; their
    // depth values would hide parts of what is painted there next.
    if (!Cube()) gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(oldFbo));
    Scene()->GetGraph()->GetCamera()->CopyFrom(saved);
    for (WorldNode* n : ManagerNodes())
      if (n) n->Enable();
  }

 private:
  DCamera saved;
  float centre[3] = {0, 0, 0};
  GLint oldFbo = 0;
};

}  // namespace

// One target for the whole program. It keeps the saved camera and framebuffer between Begin and
// End, so two updates must not overlap.
VLiveEnvmap::Target* VLiveEnvmap::GetSceneTarget() {
  static SceneEnvmapTarget target;
  return &target;
}

// Only useful with render-once, where Render otherwise stops after its first complete cube; in the
// other modes the faces are redrawn anyway.
void CommandEnvmapRender(const VCommandCall&) {
  VTrackOverlays* o = VTrackOverlays::Get();
  if (!o || !o->GetEnvmap().GetSettings().renderOnce) {
    CommandPrintf("** Envmap render_once is not on!\n");
    return;
  }
  o->GetEnvmap().Invalidate();
  CommandPrintf("Rerendering envmap\n");
}

void CommandTrackmapSave(const VCommandCall&) {
  if (VTrackOverlays* o = VTrackOverlays::Get()) o->GetEnvmap().RequestSave();
}
