/*
 * Fades the left and right edges of the picture by drawing black strips of varying opacity over
 * them. Ramp gives the opacity across a strip, MakeRamp turns it into a bitmap, BuildRamp uploads
 * it and Paint stretches it over the window's height. Setting P or gamma alone changes no texture:
 * BuildRamps must follow. A test pattern with its own opacity can be painted on top.
 */
#include <marl/dbitmaptexture.h>
#include <marl/dedgeblend.h>
#include <marl/dgl.h>
#include <marl/dutil.h>
#include <tessel/qbitmap.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

#include <cmath>

#include "displaypaint.h"

namespace {
// Writes the pixel at column x, row y counted from the top.
inline void Put(QBitMap* bm, int x, int y, int r, int g, int b, int a) {
  uint8_t* p = bm->GetAddress(x, bm->GetHeight() - 1 - y);
  p[0] = uint8_t(r);
  p[1] = uint8_t(g);
  p[2] = uint8_t(b);
  p[3] = uint8_t(a);
}
float Bounded(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // NaN too
  return v > hi ? hi : v;
}
}  // namespace

DEdgeBlend::DEdgeBlend()
    : flags(0), sides(0), texture{}, testTexture(nullptr), testAlpha(255), p(0), gamma(0), width(0) {}

DEdgeBlend::~DEdgeBlend() {
  for (DBitMapTexture*& t : texture) displaypaint::Release(&t);
  displaypaint::Release(&testTexture);
}

void DEdgeBlend::SetP(float v) {
  p = Bounded(v, 0, MAX_P);
}

void DEdgeBlend::SetGamma(float v) {
  gamma = Bounded(v, MIN_GAMMA, MAX_GAMMA);
}

void DEdgeBlend::LoadSettings(QInfo* info, const char* prefix) {
  qstring pre(prefix ? prefix : "");
  auto key = [&pre](const char* k) { return pre + k; };
  flags = 0;
  if (info->GetInt(key(".enable"), 0)) flags |= ENABLED;
  if (info->GetInt(key(".test_pattern"), 0)) flags |= TEST_PATTERN;
  testAlpha = info->GetInt(key(".test_pattern_alpha"), 128);
  if (testAlpha < 0) testAlpha = 0;
  if (testAlpha > 255) testAlpha = 255;
  SetP(info->GetFloat(key(".p"), 0));
  SetGamma(info->GetFloat(key(".gamma"), 1.8f));
  width = info->GetFloat(key(".width"), 64);
  if (!(width >= 0)) width = 0;
  if (width > PATTERN_WIDTH) width = PATTERN_WIDTH;
  sides = info->GetInt(key(".sides"), 0);
  if (IsEnabled()) {
    BuildRamps();
    if (IsTestPatternOn()) BuildTestPattern();
  }
}

// Stores just the two values into info; the caller has to write the file.
void DEdgeBlend::SaveSettings(QInfo* info, const char* prefix) const {
  qstring pre(prefix ? prefix : "");
  info->SetFloat(pre + ".p", p);
  info->SetFloat(pre + ".gamma", gamma);
}

// Opacity at x, from 0 at the outer edge to 1 at the inner. Two power curves meet at s = 0.5 in
// the middle, and gamma then bends the result. With p = 2 and x = 0.25, s is 0.125: gamma 1 gives
// 0.875, gamma 2 about 0.65. With p = 0, s is 0.5 throughout and the strip is even.
float DEdgeBlend::Ramp(float x) const {
  float s = x < 0.5f ? 0.5f * std::pow(2 * x, p) : 1 - 0.5f * std::pow(2 * (1 - x), p);
  const float g = gamma < MIN_GAMMA ? MIN_GAMMA : gamma;  // 0 until settings are read
  float v = 1 - std::pow(s, 1 / g);
  return Bounded(v, 0, 1);
}

QBitMap* DEdgeBlend::MakeRamp(int index) const {
  QBitMap* bm = new QBitMap(32, RAMP_WIDTH, RAMP_HEIGHT);
  uint8_t row[RAMP_WIDTH * 4];
  for (int j = 0; j < RAMP_WIDTH; j++) {
    // The right ramp mirrors the left, so x is 0 at the outer column of both: column 0 on the
    // left, 255 on the right.
    float x = index == 0 ? j / 256.0f : (255 - j) / 256.0f;
    row[j * 4 + 0] = row[j * 4 + 1] = row[j * 4 + 2] = 0;
    row[j * 4 + 3] = uint8_t(int(Ramp(x) * 255));
  }
  for (int y = 0; y < RAMP_HEIGHT; y++) std::copy(row, row + sizeof(row), bm->GetAddress(0, y));
  return bm;
}

void DEdgeBlend::BuildRamp(int index) {
  if (index < 0 || index >= TEXTURES) return;
  QBitMap* bm = MakeRamp(index);
  displaypaint::ToTexture(&texture[index], bm, {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, false, false});
  delete bm;
}

void DEdgeBlend::BuildRamps() {
  if (sides & LEFT) BuildRamp(0);
  if (sides & RIGHT) BuildRamp(1);
}

QBitMap* DEdgeBlend::MakeTestPattern() const {
  QBitMap* bm = new QBitMap(32, PATTERN_WIDTH, PATTERN_HEIGHT);
  const int a = testAlpha;
  for (int i = 0; i < PATTERN_HEIGHT; i++) {
    // Bands of 32 rows mark the strips: rows 96 to 127 are band 3, red. Even bands stay
    // transparent.
    const int band = i / 32;
    for (int j = 0; j < PATTERN_WIDTH; j++) {
      if (j < width || j >= PATTERN_WIDTH - width) {
        if (band % 2 == 0) continue;  // transparent, as the bitmap starts
        if (band == 3)
          Put(bm, j, i, 255, 0, 0, 255);
        else if (band == 7)
          Put(bm, j, i, 0, 255, 0, 255);
        else if (band == 11)
          Put(bm, j, i, 0, 0, 255, 255);
        else
          Put(bm, j, i, 255, 255, 255, 255);
      } else if (i < 256) {
        // Between the strips red falls from 255 to 0 over 256 rows, then green from 255 to 1 over
        // 128, and blue likewise from row 384 to 511.
        Put(bm, j, i, 255 - i, 0, 0, a);
      } else if (i < 384) {
        Put(bm, j, i, 0, 255 - 2 * (i - 256), 0, a);
      } else {
        Put(bm, j, i, 0, 0, 1023 - 2 * i, a);
      }
    }
    // A white grid on top: a full line every 32 rows, and single pixels every 64 columns that join
    // into vertical lines.
    if (IsTestPatternOn()) {
      if (i % 32 == 0) {
        for (int j = 0; j < PATTERN_WIDTH; j++) Put(bm, j, i, 255, 255, 255, 255);
      } else {
        for (int j = 0; j < PATTERN_WIDTH; j += 64) Put(bm, j, i, 255, 255, 255, 255);
      }
    }
  }
  return bm;
}

void DEdgeBlend::BuildTestPattern() {
  QBitMap* bm = MakeTestPattern();
  displaypaint::ToTexture(&testTexture, bm, {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, false, false});
  delete bm;
}

void DEdgeBlend::TestPatternOn() {
  // The flag goes first, since MakeTestPattern draws its white grid by it.
  flags |= TEST_PATTERN;
  BuildTestPattern();
}

// The opacity is written into the pixels, so the texture is rebuilt even if the pattern is not
// showing.
void DEdgeBlend::SetTestAlpha(int a) {
  testAlpha = a < 0 ? 0 : (a > 255 ? 255 : a);
  BuildTestPattern();
}

void DEdgeBlend::Paint() {
  if (!IsEnabled()) return;
  displaypaint::Begin2D();
  int w, h;
  displaypaint::ShellSize(&w, &h);
  // Without a shell window the viewport's size stands in.
  if (w <= 0 || h <= 0) {
    GLint vp[4] = {0, 0, 0, 0};
    DGL::Get().GetIntegerv(GL_VIEWPORT, vp);
    w = vp[2];
    h = vp[3];
  }
  DGL::Get().Color4f(1, 1, 1, 1);
  const int strip = int(width);
  for (int i = 0; i < TEXTURES; i++) {
    // A side not chosen in the settings has no ramp. In a window 1920 wide, a strip of 64 puts the
    // right one at 1856.
    if (!texture[i]) continue;
    marlPaintTexturedRect(texture[i], i == 0 ? 0 : w - strip, 0, strip, h, 1);
  }
  if (IsTestPatternOn() && testTexture) marlPaintTexturedRect(testTexture, 0, 0, w, h, 1);
}
