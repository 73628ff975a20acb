// QDrawable: the base of everything that has pixels: bitmaps, the OS window
// and the toolkit's soft windows. It owns an optional canvas (the 2-D drawing
// surface made for it) and answers its size.
#pragma once

#include <tessel/qobject.h>

class QCanvas;

class QDrawable : public QObject {
 public:
  QDrawable();
  // Deletes the canvas.
  ~QDrawable() override;

  const char* ClassName() const override { return "QDrawable"; }
  // Reserved query; answers 0 for every drawable.
  virtual int Reserved();
  // The base versions only report that they were called; they are never
  // meant to be reached for a real drawable.
  virtual bool Create();
  virtual void Destroy();
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;

  QCanvas* GetCanvas() const { return cv; }
  // Takes ownership of the canvas (null drops it without deleting).
  void SetCanvas(QCanvas* canvas) { cv = canvas; }

  // The canvas module registers how its objects are deleted, so that this
  // base needs no knowledge of the canvas class. Without it an owned canvas
  // is left alone (and reported) at destruction.
  static void SetCanvasDeleter(void (*deleter)(QCanvas*));

 protected:
  QCanvas* cv;  // owned, or null
};
