// Which installed font file stands for a family name. The family names the
// programs use are those of Windows ("ms sans serif", "courier", "arial",
// ...); fontconfig maps them onto the installed fonts (the DejaVu families
// that the set-up script installs), falling back on the generic family
// that a known Windows name belongs to (sans-serif, serif or monospace)
// and then on the system's default font.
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
