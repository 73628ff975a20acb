// A program's window and view as its settings file gives them.
#pragma once

#include <tessel/qrect.h>

class QInfo;

// The longest side a window or view may have: the window and its canvases
// are made that big.
constexpr int QWINDOW_LARGEST_SIDE = 16384;

// resolution.x, y (default defaultPos) and resolution.width, height (640 x
// 480). A size outside 1 to QWINDOW_LARGEST_SIDE, or no int, keeps its
// default with a warning naming its key.
QRect QWindowSetting(const QInfo& settings, int defaultPos);
// view.width, height (512 x 512), placed at 15, 32 in the window; checked as
// the window's sizes are.
QRect QViewSetting(const QInfo& settings);
