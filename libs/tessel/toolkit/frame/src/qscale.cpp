/*
 * Holds the ratio of a real size to a virtual one and scales coordinates in place. Until
 * SetRealSize is called both ratios are 1.
 */
#include <tessel/qscale.h>

QScale::QScale(int vw, int vh)
    : virtualWidth(vw),
      virtualHeight(vh),
      realWidth(vw),
      realHeight(vh),
      realValue(1),
      scaleX(1),
      scaleY(1) {}

void QScale::SetRealSize(int width, int height, int value) {
  realWidth = width;
  realHeight = height;
  realValue = value;
  // A zero virtual size would divide by zero; such a scaler keeps scale 1.
  scaleX = virtualWidth ? float(width) / float(virtualWidth) : 1.0f;
  scaleY = virtualHeight ? float(height) / float(virtualHeight) : 1.0f;
}

// The cast cuts the fraction off toward zero: at a ratio of 1.25 an x of 3 gives 3.75 and becomes
// 3.
void QScale::ScalePoint(int* x, int* y) const {
  *x = int(float(*x) * scaleX);
  *y = int(float(*y) * scaleX);
}

void QScale::ScaleRect(int* x, int* y, int* width, int* height) const {
  *x = int(float(*x) * scaleX);
  *y = int(float(*y) * scaleX);
  *width = int(float(*width) * scaleX);
  *height = int(float(*height) * scaleY);
}
