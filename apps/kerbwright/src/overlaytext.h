// The view's overlay lines (camera, pick line, the mode's own) stay inside the
// view: a line wider than the room is broken at spaces into several, and a
// word wider than the room on its own is cut.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The lines text takes in width pixels; width of a part of the text by
// measure.
std::vector<std::string> WrapOverlayLine(const std::string& text, int width,
                                         const std::function<float(const std::string&)>& measure);
