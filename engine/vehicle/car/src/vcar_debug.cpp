// VCar: the driver's-name billboard texture, the body's debug view and the
// qualifying rule that leaves only the local car in sight.
//
// Main thread with the GL context current (the texture and the painting).
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/carpilotcontroller.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vmodel.h>
#include <marl/dbitmaptexture.h>
#include <marl/dbox.h>
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dtexfont.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <world/worldbillboardnode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Widest and tallest name picture (pixels); longer names are cut.
constexpr int kMaxNameWidth = 1024;
constexpr int kMaxNameHeight = 256;
}  // namespace

// The hasLocalCar condition matters when there is no local car: every car would then count as not
// local, and all of them would be hidden.
bool VCar::HiddenInQualifying(bool qualifying, bool audience, bool multiview, bool hasLocalCar,
                              bool isLocalCar) {
  return qualifying && !audience && !multiview && hasLocalCar && !isLocalCar;
}

// This can only hide: when the rule doesn't apply, the car's visibility stays as it was.
void VCar::ApplyQualifyingVisibility() {
  if (!vmgr || !links.scene) return;
  const VRace* race = vmgr->GetRace();
  const bool qualifying = race && race->GetSessionType() == VRace::SESSION_QUALIFY;
  if (!qualifying) return;
  const VSceneCar* local = links.scene->GetLocalCar();
  if (HiddenInQualifying(qualifying, MainInt("multiplayer.audience", 0) != 0, vmgr->GetMultiview() != nullptr,
                         local != nullptr, local == this))
    Hide();
}

// Renders the text off screen and reads it back. The caller owns the returned bitmap and must
// delete it, as SetNameTexture does; null means there was no font, font texture or text, or that
// the target or the bitmap's buffer could not be had.
QBitMap* VCar::PaintNameBitmap(DTexFont* font, const char* text) {
  if (!font || !text || !*text || !font->GetTexture()) return nullptr;
  // Rounding up keeps a partly covered last column: a width of 212.3 gives 213 pixels. The lower
  // bound avoids an empty target, and a width of 1500 is cut to 1024.
  const int w = std::clamp(int(std::ceil(font->GetWidth(text))), 1, kMaxNameWidth);
  const int h = std::clamp(int(std::ceil(font->GetHeight())), 1, kMaxNameHeight);
  const DGL& gl = DGL::Get();
  DFBOTexture target(w, h);
  target.NoDepthBuffer();
  if (!target.Create()) {
    qwarn("VCar: no off-screen target for the name '%s'; the billboard shows none", text);
    return nullptr;
  }
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  {
    // Painting and ReadPixels both stay in this block, because pass lives only until its end and
    // the pixels must come from target.
    const DFBOPixelPass pass(target);
    // Pixels the text doesn't touch keep a red value of 0 and so end up fully transparent.
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Each of these states could tint the glyphs or discard part of them, and the red channel must
    // hold nothing but their cover.
    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST, GL_ALPHA_TEST})
      gl.Disable(cap);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Color4f(1, 1, 1, 1);
    // The font belongs to the manager's slot and not to this car, so its colour is put back after
    // painting.
    const QColor oldColor = font->color;
    font->color = QColor(255, 255, 255, 255);
    font->Paint(text, 0, 0);
    font->color = oldColor;
    // Rows are packed without padding, which matches the w * h * 4 bytes set aside in pixels.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }

  // White text whose cover (the first colour channel) is its alpha.
  QBitMap* bm = new QBitMap(32, w, h);
  uint8_t* out = bm->GetBuffer();
  if (!out) {
    delete bm;
    return nullptr;
  }
  // A half-covered edge pixel read as red 128 becomes 255, 255, 255 with alpha 128, so edges fade
  // without darkening.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    out[i] = out[i + 1] = out[i + 2] = 255;
    out[i + 3] = pixels[i];
  }
  return bm;
}

// With names switched off this returns before touching anything, so an existing texture stays.
// Otherwise the old one goes first, and null or empty text leaves the car with no name texture.
void VCar::SetNameTexture(const char* text) {
  if (MainInt("graphics.show_names", 0) == 0) return;
  // Detach decides the ownership: the texture is deleted only when it returns true, otherwise just
  // the pointer is dropped.
  if (nameTexture && nameTexture->Detach()) delete nameTexture;
  nameTexture = nullptr;
  if (nameBillboard) nameBillboard->SetTexture(nullptr);
  DTexFont* font = vmgr ? static_cast<DTexFont*>(vmgr->GetSlot(VManager::SLOT_TEXFONT).object) : nullptr;
  QBitMap* bm = PaintNameBitmap(font, text);
  if (!bm) return;
  nameTexture = new DBitMapTexture(bm);
  delete bm;
  if (nameBillboard) {
    nameBillboard->SetTexture(nameTexture);
    nameBillboard->SetSize(0.7f, 0.7f);
  }
}

void VCar::ReleaseNameTexture() {
  // The billboard lets go first, so it never points at a deleted texture.
  if (nameBillboard) nameBillboard->SetTexture(nullptr);
  if (nameTexture && nameTexture->Detach()) delete nameTexture;
  nameTexture = nullptr;
}

// The pilot's skeleton is painted before the car matrix is applied and even when there is no body.
void VCar::PaintDebug() const {
  if (pilot) pilot->PaintSkeleton(nullptr);
  if (!body) return;
  const DGL& gl = DGL::Get();
  DMatrix4 m;
  GetCarMatrix(&m);
  // Saves the enables, colour, point size, line width and blend function changed below, including
  // those PaintDebugBox sets. The matrix isn't part of this and needs its own push and pop.
  gl.PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.MultMatrixf(m.m);
  gl.Enable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The collision model takes precedence; the box is drawn only without one, and nothing if
  // GetBoundingBox fails too.
  if (const VModel* hull = body->GetCollisionModel()) {
    gl.Color4f(1, 0.5f, 0.5f, 0.4f);
    hull->PaintDebug();
  } else {
    DBox box;
    if (body->GetBoundingBox(&box)) PaintDebugBox(box);
  }
  gl.PopMatrix();
  gl.PopAttrib();
}

void VCar::PaintDebugBox(const DBox& b) {
  const DGL& gl = DGL::Get();
  const float x[2] = {b.min.x, b.max.x}, y[2] = {b.min.y, b.max.y}, z[2] = {b.min.z, b.max.z};
  // Each bit picks the minimum or maximum on one axis: corner 5 (binary 101) is maximum x, minimum
  // y, maximum z.
  auto corner = [&](int i) { gl.Vertex3f(x[i & 1], y[(i >> 1) & 1], z[(i >> 2) & 1]); };
  // The six faces by their corners (bit 0 x, bit 1 y, bit 2 z).
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                   {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  gl.Color4f(0, 0.1f, 0, 0.1f);
  gl.Begin(GL_QUADS);
  for (const auto& f : kFaces)
    for (int c : f) corner(c);
  gl.End();
  // The twelve edges, one pixel wide.
  gl.Color4f(0, 1, 0, 0.5f);
  glLineWidth(1);
  gl.Begin(GL_LINES);
  // An edge joins two corners that differ in one bit. Starting only from the corner where that bit
  // is clear draws each edge once: corner 0 gives 0-1, 0-2 and 0-4, corner 7 gives none.
  for (int i = 0; i < 8; i++)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) {
        corner(i);
        corner(i | bit);
      }
  gl.End();
  gl.Color4f(0, 1, 0, 1);
  gl.PointSize(4);
  gl.Begin(GL_POINTS);
  for (int i = 0; i < 8; i++) corner(i);
  gl.End();
  gl.PointSize(1);
}
