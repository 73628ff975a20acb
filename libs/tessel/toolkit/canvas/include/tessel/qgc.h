// QGC: the X-style graphics context a canvas can draw through instead of
// OpenGL. This platform has no such drawing: every operation does nothing.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

class QFont;

class QGC : public QObject {
 public:
  QGC() : font(nullptr), flags(0) {}
  const char* ClassName() const override { return "QGC"; }

  void SetFont(QFont* f) { font = f; }
  QFont* GetFont() const { return font; }
  int GetFlags() const { return flags; }
  void SetColor(int /*paletteIndex*/) {}
  void Text(const char* /*text*/, int /*x*/, int /*y*/, int /*len*/) {}
  void Triangle(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, int /*x3*/, int /*y3*/) {}

 private:
  QFont* font;
  int32_t flags;
};
