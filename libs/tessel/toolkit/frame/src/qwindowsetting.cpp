/*
 * Reads the rectangles of the window and the view from the settings, with a default for each value
 * read and sizes bounded by QWINDOW_LARGEST_SIDE.
 */
#include <tessel/qinfo.h>
#include <tessel/qwindowsetting.h>

// Unlike the size, the position is read without a range.
QRect QWindowSetting(const QInfo& s, int defaultPos) {
  return QRect(s.GetInt("resolution.x", defaultPos), s.GetInt("resolution.y", defaultPos),
               s.GetIntInRange("resolution.width", 1, QWINDOW_LARGEST_SIDE, 640),
               s.GetIntInRange("resolution.height", 1, QWINDOW_LARGEST_SIDE, 480));
}

QRect QViewSetting(const QInfo& s) {
  return QRect(15, 32, s.GetIntInRange("view.width", 1, QWINDOW_LARGEST_SIDE, 512),
               s.GetIntInRange("view.height", 1, QWINDOW_LARGEST_SIDE, 512));
}
