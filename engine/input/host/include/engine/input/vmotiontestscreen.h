// VMotionTestScreen: the overlay panel for commissioning an E2M motion
// platform: whether the heave test runs, the 32 raw interlock bits next to
// the engine's reading of each bit, and the pedal box as the platform
// reports it. It works through the controller engine's controller of type
// "motione2m" and says so when there is none. The console's "show motion"
// and "hide motion" show and hide it; the scene paints it in its 2-D pass.
//
// Layout is the panel as text items in pixels (the virtual 800 x 600
// screen scaled to the window), Paint draws them.
//
// Main thread.
#pragma once

#include <engine/session/voverlaypainter.h>

#include <string>
#include <vector>

class QCanvas;
class QFont;
class VControllerEngine;

class VMotionTestScreen : public VOverlayPainter {
 public:
  enum : int { CREATED = 1 << 0, VISIBLE = 1 << 1 };
  struct Item {
    std::string text;
    int x = 0, y = 0;
    int r = 0, g = 0, b = 0, a = 255;
  };

  VMotionTestScreen();

  void SetVisible(bool on) { on ? flags |= VISIBLE : flags &= ~VISIBLE; }
  bool IsVisible() const { return (flags & VISIBLE) != 0; }
  // The engine whose "motione2m" controller is shown (null: the manager's).
  void SetEngine(VControllerEngine* e) { engine = e; }
  // The panel's rectangle in pixels.
  void GetRect(int& x, int& y, int& w, int& h) const;

  // The panel's texts; lineHeight in pixels.
  std::vector<Item> Layout(int lineHeight) const;
  // Paints on the window's canvas with the engine's overlay font (nothing
  // unless created and visible).
  void Paint() override;
  void Paint(QCanvas* canvas, QFont* font);

 private:
  int flags = CREATED;
  VControllerEngine* engine = nullptr;
};
