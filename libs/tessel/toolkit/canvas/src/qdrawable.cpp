/*
 * Supplies the base behaviour of a drawable. Its destructor passes the canvas to a deleter
 * registered by the QCanvas constructor, so this code need not include qcanvas.h.
 */
#include <tessel/qdebug.h>
#include <tessel/qdrawable.h>

namespace {
// One pointer shared by all drawables; the latest registration wins.
void (*g_canvasDeleter)(QCanvas*) = nullptr;
}

QDrawable::QDrawable() : cv(nullptr) {}

QDrawable::~QDrawable() {
  if (cv) {
    if (g_canvasDeleter)
      g_canvasDeleter(cv);
    else
      qerr("QDrawable:~QDrawable(); canvas %p has no deleter registered", (void*)cv);
    cv = nullptr;
  }
}

void QDrawable::SetCanvasDeleter(void (*deleter)(QCanvas*)) {
  g_canvasDeleter = deleter;
}

int QDrawable::Reserved() {
  return 0;
}

bool QDrawable::Create() {
  qerr("QDrawable::Create() base class called");
  return true;
}

void QDrawable::Destroy() {
  qerr("QDrawable::Destroy() base class called");
}
