/*
 * Lets the user paint a 32-bit mask bitmap with mouse and keys and turns it into a GL texture.
 * LoadSettings sets the flags, file name and size and makes a new mask; Load can replace it with a
 * picture from disk. ProcessEvent converts window positions to mask pixels, draws into the bitmap
 * and calls Upload, without which a change to the bitmap does not reach the texture. Blur is
 * applied to a temporary copy on the way to the texture, so the bitmap and the file saved from it
 * stay unblurred.
 */
#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dmasker.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <cstdio>
#include <cstring>

#include "displaypaint.h"

namespace {
// Letters equal their uppercase ASCII codes; 0xDB and 0xDD are the Windows virtual-key codes of [
// and ] on a US keyboard.
enum Keys {
  KEY_ESC = 0x1B,
  KEY_B = 0x42,
  KEY_C = 0x43,
  KEY_L = 0x4C,
  KEY_S = 0x53,
  KEY_OPEN = 0xDB,
  KEY_CLOSE = 0xDD
};
}  // namespace

// Weight by distance from the pixel, entry 0 being the pixel itself. MakeUploadBitMap adds each
// entry in four directions to the full alpha, so inside an even area the sum reaches about 1 + 4 *
// 0.658 = 3.6 times the alpha before it is clamped.
const float DMasker::blurWeight[BLUR_TAPS] = {0.2537f, 0.2185f, 0.0821f, 0.0461f,
                                              0.0262f, 0.0162f, 0.0102f, 0.0052f};

DMasker::DMasker()
    : flags(0),
      windowWidth(0),
      windowHeight(0),
      maskWidth(8),
      maskHeight(8),
      texture(nullptr),
      mask(nullptr),
      drawColor(0, 0, 0, 255),
      lastX(0),
      lastY(0),
      buttonHeld(false) {
  displaypaint::ShellSize(&windowWidth, &windowHeight);
}

DMasker::~DMasker() {
  Free();
}

// Null pointers are left behind, so a later Load or NewMask can start again from here.
void DMasker::Free() {
  delete mask;
  mask = nullptr;
  displaypaint::Release(&texture);
}

void DMasker::SetWindowSize(int width, int height) {
  windowWidth = width;
  windowHeight = height;
}

void DMasker::SetFile(const char* name) {
  file = name ? name : "";
  file.CutExtension();
  file += ".tga";
}

// Leaves the texture as it was; a caller that wants the new mask shown must call Upload too.
void DMasker::NewMask() {
  delete mask;
  mask = new QBitMap(32, maskWidth, maskHeight);
}

void DMasker::LoadSettings(QInfo* info, const char* prefix) {
  qstring pre(prefix ? prefix : "");
  flags = 0;
  if (info->GetBool(pre + ".enable", false)) flags |= ENABLED;
  if (info->GetBool(pre + ".blur", false)) flags |= BLUR;
  // IsEnabled reads the flags being built here, so the enable key has to be handled first.
  if (IsEnabled() && info->GetBool(pre + ".auto_edit", false)) flags |= EDITING;
  qstring name;
  info->GetString(pre + ".file", name, "");
  SetFile(name.cstr());
  int size = info->GetInt(pre + ".texture_size", 1024);
  // A size of 0 keeps the present size silently, one out of range keeps it with a warning.
  if (size < 0 || size > MAX_SIZE) {
    qwarn("DMasker: %s.texture_size %d out of range (1..%d); keeps %d", pre.cstr(), size, MAX_SIZE,
          maskWidth);
  } else if (size != 0) {
    maskWidth = maskHeight = size;
  }
  NewMask();
}

// Returns true only if a picture was read. The upload happens either way, so after a failed read
// the texture still shows the mask in memory.
bool DMasker::Load() {
  if (!IsEnabled()) return false;
  bool read = false;
  if (strstr(file.cstr(), ".tga") && QFileExists(file.cstr())) {
    QImage* img = new QImage(file.cstr());
    if (img->IsRead() && img->GetDepth() == 32 && img->GetWidth() > 0 && img->GetHeight() > 0 &&
        img->GetWidth() <= MAX_SIZE && img->GetHeight() <= MAX_SIZE) {
      delete mask;
      // The mask takes ownership of the picture, so it is deleted only on the other branch.
      mask = img;
      // The mask takes the picture's size: strokes then stay inside it.
      maskWidth = img->GetWidth();
      maskHeight = img->GetHeight();
      read = true;
    } else {
      qwarn("DMasker: can't read the mask '%s'; the mask is kept", file.cstr());
      delete img;
    }
  }
  Upload();
  return read;
}

bool DMasker::Save() {
  if (!mask) return false;
  if (!mask->Write(file.cstr(), QBitMap::FORMAT_TGA32)) {
    qwarn("DMasker: can't write the mask '%s'", file.cstr());
    return false;
  }
  return true;
}

// The caller owns the result and must delete it; it is null when there is no mask.
QBitMap* DMasker::MakeUploadBitMap() const {
  if (!mask) return nullptr;
  if (!IsBlurred() || !mask->GetBuffer()) return mask->Clone(true);
  const int w = mask->GetWidth(), h = mask->GetHeight();
  QBitMap* out = new QBitMap(32, w, h);
  const uint8_t* src = mask->GetBuffer();
  uint8_t* dst = out->GetBuffer();
  auto alpha = [src, w](int c, int r) { return int(src[(size_t(r) * w + c) * 4 + 3]); };
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      // The sum is cut to an integer after each tap. A lone pixel of alpha 100 gets four centre
      // taps of 25.37 and becomes 125, 150, 175, 200; its direct neighbour gets 21.
      int sum = alpha(c, r);
      for (int k = 0; k < BLUR_TAPS; k++) {
        const float wk = blurWeight[k];
        if (c + k < w) sum = int(float(sum) + wk * float(alpha(c + k, r)));
        if (c - k >= 0) sum = int(float(sum) + wk * float(alpha(c - k, r)));
        if (r + k < h) sum = int(float(sum) + wk * float(alpha(c, r + k)));
        if (r - k >= 0) sum = int(float(sum) + wk * float(alpha(c, r - k)));
      }
      uint8_t* p = dst + (size_t(r) * w + c) * 4;
      p[0] = p[1] = p[2] = 0;
      p[3] = uint8_t(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    }
  }
  return out;
}

void DMasker::Upload() {
  QBitMap* bm = MakeUploadBitMap();
  // Clamped to the edge texels, so the mask's edges do not fade into the
  // border colour.
  displaypaint::ToTexture(&texture, bm, {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, true, true});
  delete bm;
}

// Scales in 64 bits so the product cannot overflow: x 400 in a window 800 wide gives 512 on a mask
// 1024 wide.
void DMasker::ToMask(int x, int y, int* mx, int* my) const {
  // Without a window size the positions are taken as mask pixels.
  *mx = windowWidth > 0 ? int(int64_t(x) * maskWidth / windowWidth) : x;
  *my = windowHeight > 0 ? int(int64_t(y) * maskHeight / windowHeight) : y;
}

// Fills the columns from x up to, but not including, lastX, which also keeps the division below
// from dividing by zero. A purely vertical move draws nothing and just updates the last position.
void DMasker::Stroke(int x, int y) {
  if (!mask || !mask->GetBuffer()) return;
  const int w = mask->GetWidth(), h = mask->GetHeight();
  if (x != lastX) {
    const int step = lastX > x ? 1 : -1;
    for (int c = x; c != lastX; c += step) {
      if (c < 0 || c >= w) continue;
      // Row on the line between both positions: from (10, 20) to (14, 28), columns 14, 13, 12, 11
      // get rows 28, 26, 24, 22.
      const int row = y + int(int64_t(lastY - y) * (c - x) / (lastX - x));
      // Below the row (rows from the top) down to the bottom edge.
      for (int i = row + 1 < 0 ? 0 : row + 1; i < h; i++) mask->SetColorAt(c, i, drawColor);
    }
  }
  lastX = x;
  lastY = y;
}

bool DMasker::ProcessEvent(const QEvent* ev) {
  if (!ev) return true;
  switch (ev->type) {
    case QEvent::BUTTONPRESS: {
      if (ev->n == 1) buttonHeld = true;
      // The stroke's start is set for any button, so the first motion does not draw a line from
      // where the previous stroke ended.
      ToMask(ev->x, ev->y, &lastX, &lastY);
      break;
    }
    case QEvent::MOTIONNOTIFY: {
      bool held = buttonHeld || (app && (app->GetButtons() & (1 << 1)));
      if (held) {
        int x, y;
        ToMask(ev->x, ev->y, &x, &y);
        Stroke(x, y);
        Upload();
      }
      break;
    }
    case QEvent::BUTTONRELEASE:
      if (ev->n == 1) buttonHeld = false;
      Upload();
      break;
    case QEvent::KEYPRESS:
      // Only the low 16 bits name the key; flags above them are ignored.
      switch (ev->n & 0xFFFF) {
        case KEY_ESC:
          StopEditing();
          break;
        case KEY_S:
          Save();
          break;
        case KEY_L:
          Load();
          break;
        case KEY_OPEN:
          if (drawColor.GetA() > 0) drawColor.SetAlpha(drawColor.GetA() - 1);
          break;
        case KEY_CLOSE:
          if (drawColor.GetA() < 255) drawColor.SetAlpha(drawColor.GetA() + 1);
          break;
        case KEY_B:
          flags ^= BLUR;
          Upload();
          break;
        case KEY_C:
          // The new mask has the current size, which is the picture's size after a successful
          // Load.
          NewMask();
          Upload();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return true;
}

void DMasker::PaintHelp() {
  if (!IsEditing()) return;
  QCanvas* cv = displaypaint::Begin2D();
  if (!cv || !cv->GetFont()) return;
  DGL::Get().Color4f(1, 1, 1, 1);
  cv->Text("- Mask Editing:", 100, 120);
  cv->Text("- Click to draw.", 100, 140);
  cv->Text("- 'S' save image to file.", 100, 160);
  cv->Text("- 'L' load image from file.", 100, 180);
  cv->Text("- 'C' clear image.", 100, 200);
  char line[80];
  snprintf(line, sizeof(line), "- [] to adjust draw alpha (now %f ).", drawColor.GetA() / 255.0f);
  cv->Text(line, 100, 220);
}
