// QBC: the back-buffer canvas window, a drawing window inside the shell on
// which the frame's sprites move. Its size comes from its kind: 1 768x576,
// 2 640x480, 3 720x576, 4 1280x1024, 5 the given size. Both programs
// switch it off (QApp::PrefNoBC).
//
// Presenting a frame (Swap) can squeeze the 576 rows into 432 for a
// line-skipping display and draw a safe-area grid over the picture.
//
// Main thread only.
#pragma once

#include <tessel/qdraw.h>

#include <cstdint>

class QGroup;

class QBC : public QDraw {
 public:
  enum Kind { KIND_PAL_SQUARE = 1, KIND_VGA = 2, KIND_PAL = 3, KIND_SXGA = 4, KIND_GIVEN = 5 };
  enum Flags : int32_t {
    BC_FLAG_1 = 1,  // stored only
    LINE_SKIP = 2,
    GRID = 4,
    BC_FLAG_8 = 8,  // stored only
  };

  QBC(QWindow* parent, int kind, int x, int y, int width, int height);
  ~QBC() override;
  const char* ClassName() const override { return "QBC"; }

  void Swap() override;
  void SetLineSkip(bool on);
  void SetGrid(bool on);
  int GetBCFlags() const { return bcFlags; }
  // There is no separate alpha buffer: reports and returns false.
  bool SwitchToAlpha();
  // The group frame drawn around the window (x - 2, y - 2, width + 4,
  // height + 4 in the parent), owned; null without a parent. SetFrame takes
  // another (owned from then on) and deletes the old one.
  QGroup* GetFrame() const { return frame; }
  void SetFrame(QGroup* g);

 private:
  int32_t bcFlags;
  QGroup* frame;
  bool alphaBuffer;
};
