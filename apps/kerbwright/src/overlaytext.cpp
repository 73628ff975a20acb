#include "overlaytext.h"

std::vector<std::string> WrapOverlayLine(const std::string& text, int width,
                                         const std::function<float(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (!rest.empty() && measure(rest) > float(width)) {
    // The longest start that fits, ending before a space where there is one.
    size_t fit = 0;
    while (fit < rest.size() && measure(rest.substr(0, fit + 1)) <= float(width)) fit++;
    if (fit == 0) fit = 1;  // not even one character fits: one a line
    size_t cut = rest.rfind(' ', fit);
    if (cut == std::string::npos || cut == 0 || fit == rest.size()) cut = fit;
    lines.push_back(rest.substr(0, cut));
    size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') next++;
    rest = rest.substr(next);
  }
  if (!rest.empty() || lines.empty()) lines.push_back(rest);
  return lines;
}
