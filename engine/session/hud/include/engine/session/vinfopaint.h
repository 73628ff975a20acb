// VInfoPaint: one short on-screen message that any engine part may set; it
// is painted every frame in white with a black drop shadow and disappears
// by itself once its display time (real time of the manager's clock) has
// run out. Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>

class QFont;

class VInfoPaint {
 public:
  VInfoPaint();
  ~VInfoPaint();
  VInfoPaint(const VInfoPaint&) = delete;
  VInfoPaint& operator=(const VInfoPaint&) = delete;

  void SetText(const char* text);
  void ClearText();
  // Expires the message and paints it; y in pixels, -1 the configured place.
  void Paint(int y = -1);
  void PaintText(int y, const char* text);
  // The loading screen: the loading image full screen (not swapped, not
  // faded), then the message in 2-D at y = ScaleToScreenY(270). The caller
  // swaps the buffers. False when the image could not be shown (the message
  // is painted over whatever the frame holds).
  bool ShowLoadingScreen();
  // Expires the message when its time is up (Paint does this first).
  void Expire();

  const char* GetText() const { return text.cstr(); }
  int GetStamp() const { return stamp; }
  int GetDisplayTime() const { return displayTime; }
  const QRect& GetPosition() const { return pos; }
  QFont* GetFont() const { return font; }
  // The x where a text starts (pixels), as Paint places it.
  int GetTextX(const char* text) const;

 private:
  qstring text;
  int stamp = 0;  // ms of scaled real time
  QRect pos{};
  int displayTime = 3000;  // ms
  QFont* font = nullptr;
};
