// Fuzz target: the projector tools' settings readers (the warp's, the edge
// blend's and the blend mask's keys under one renderer block), then what
// each makes of them: the warp picture, the ramps and test patterns, the
// mask's strokes, keys and blur. Input: the ini text, then after a NUL byte
// the events handed to the warp and the mask (5 bytes each: type, key or
// button, x, y, modifiers).
#include <marl/ddistorter.h>
#include <marl/dedgeblend.h>
#include <marl/dmasker.h>
#include <tessel/qbitmap.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_support.h"

namespace {
// Warps and masks beyond this side take long without reaching new code.
constexpr int kMaxSide = 64;

QEvent EventFrom(const uint8_t* b) {
  static const int32_t types[] = {QEvent::KEYPRESS, QEvent::BUTTONPRESS, QEvent::BUTTONRELEASE,
                                  QEvent::MOTIONNOTIFY, QEvent::WHEEL};
  QEvent e;
  e.type = types[b[0] % 5];
  e.n = b[1] | ((b[4] & 1) ? QK_CTRL : 0);
  if (e.type == QEvent::BUTTONPRESS || e.type == QEvent::BUTTONRELEASE) e.n = 1 + b[1] % 3;
  e.x = int(int8_t(b[2])) * 3;
  e.y = int(int8_t(b[3])) * 3;
  if (e.type == QEvent::WHEEL) e.x = e.y = int(int8_t(b[2])) * 120;
  return e;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textLen = nul ? size_t(nul - data) : size;
  QInfo tree("", QInfo::QUIET);
  tree.ReadText(reinterpret_cast<const char*>(data), textLen);

  DEdgeBlend eb;
  eb.LoadSettings(&tree, "renderer.edge_blend");
  DDistorter warp;
  warp.SetEdgeBlend(&eb);
  warp.LoadSettings(&tree, "renderer.motion_blur.distorter");
  DMasker mask;
  mask.LoadSettings(&tree, "renderer.motion_blur.masker");
  mask.SetWindowSize(kMaxSide, kMaxSide);

  const float gamma = eb.GetGamma(), p = eb.GetP();
  if (!(gamma > 0) || !(p >= 0)) std::abort();
  for (int i = 0; i < 2; i++) {
    std::unique_ptr<QBitMap> ramp(eb.MakeRamp(i));
    if (!ramp || ramp->GetWidth() != DEdgeBlend::RAMP_WIDTH) std::abort();
  }
  // The test patterns are large and depend only on a width and an alpha:
  // made for one input in eight.
  if ((size & 7) == 0) {
    std::unique_ptr<QBitMap> pattern(eb.MakeTestPattern());
    std::unique_ptr<QBitMap> warpPattern(warp.MakeTestPattern());
  }

  // Events: the warp while it is edited, the mask always (strokes stay in
  // its picture whatever the pointer does). A warp beyond the fuzzer's size
  // is not edited: editing makes the picture at once.
  const bool smallWarp = warp.GetTextureWidth() <= kMaxSide && warp.GetTextureHeight() <= kMaxSide;
  if (smallWarp) warp.StartEditing();
  const uint8_t* ev = nul ? nul + 1 : data + size;
  for (; ev + 5 <= data + size; ev += 5) {
    QEvent e = EventFrom(ev);
    if (ev[4] & 2) {
      if (!smallWarp) continue;
      if (e.type == QEvent::KEYPRESS && (e.n & 0xFFFF) == 'S' && (e.n & QK_CTRL)) continue;  // no file writes
      warp.ProcessEvent(&e);
    } else if (mask.GetMaskWidth() <= kMaxSide && mask.GetMaskHeight() <= kMaxSide) {
      if (e.type == QEvent::KEYPRESS && ((e.n & 0xFFFF) == 'S' || (e.n & 0xFFFF) == 'L')) continue;
      mask.ProcessEvent(&e);
    }
  }
  if (mask.GetMaskWidth() <= kMaxSide && mask.GetMaskHeight() <= kMaxSide) {
    std::unique_ptr<QBitMap> soft(mask.MakeUploadBitMap());
    if (soft && (soft->GetWidth() != mask.GetMask()->GetWidth())) std::abort();
  }
  if (smallWarp) {
    std::unique_ptr<QBitMap> picture(warp.MakeWarp());
    if (picture && picture->GetWidth() != warp.GetTextureWidth()) std::abort();
  }
  return 0;
}
