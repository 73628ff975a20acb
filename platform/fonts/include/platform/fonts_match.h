// Which installed font file stands for a family name. The family names the
// programs use are those of Windows ("ms sans serif", "courier", "arial",
// ...). A known Windows name is pinned to the DejaVu family of its kind that
// the set-up script installs (DejaVu Sans, Sans Mono or Serif), whatever
// other fonts a machine has, falling back on the generic family it belongs
// to (sans-serif, monospace or serif) where DejaVu is missing; any other
// name is looked up as it is, falling back on the system's default font.
#pragma once

#include <string>

namespace platform {
struct FontMatch {
  std::string file;       // path of the font file
  int index = 0;          // face index inside the file
  std::string family;     // family name of the matched face (UTF-8)
  std::string style;      // style name of the matched face ("Book", "Bold", ...)
  int weight = 400;       // weight of the matched face (100..900, 400 normal)
  bool embolden = false;  // the face is lighter than asked: draw it bolder
  bool fixedPitch = false;
};

// Family in Windows-1252; weight in Windows terms (0 means normal, 400
// normal, 500 medium, 700 bold). False when no scalable font at all can be
// found (nothing is installed or fontconfig cannot start). Answers are
// remembered for the rest of the run. Main thread only.
bool FontFind(const char* family, int weight, FontMatch* out);
}  // namespace platform
