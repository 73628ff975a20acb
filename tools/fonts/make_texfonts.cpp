// Makes the texture fonts of the sample installation (data/fonts/) from the
// DejaVu fonts: for each font a description "<name>.dtf" and its picture
// "<name>.tga", written by DTexFont::Create. The glyphs are rasterised on
// the CPU through the system fonts, so no display is needed, and the output
// depends only on the installed DejaVu and FreeType: two runs write the same
// bytes. The build runs it (target texfonts); by hand:
//
//   build/tools/make_texfonts data/fonts
//
// Every font covers the codes 32 to 255 (Windows-1252) and is drawn at four
// times its size, then shrunk, for smooth edges. The picture is the smallest
// power-of-two size the glyphs fit in.
#include <marl/dtexfont.h>
#include <tessel/qdebug.h>
#include <tessel/qfont.h>
#include <tessel/qos.h>

#include <platform/fonts_match.h>

#include <cstdio>
#include <string>

namespace {
struct Spec {
  const char* name;    // file name under the output folder
  const char* family;  // system font family
  int weightIndex;     // 0 normal, 2 bold (QFont's weight index)
  int height;          // cell height in the finished font (pixels)
};
// The fonts the programs and the engine name under data/fonts/: the default
// texture font of the editor, the HUD, consoles and scripts; the engine's
// large font; the information display's font.
const Spec kFonts[] = {
    {"din14", "DejaVu Sans", 2, 14},
    {"arial24", "DejaVu Sans", 0, 24},
    {"realvirtue40", "DejaVu Sans", 2, 40},
};
constexpr int kDivisor = 4;
constexpr int kFirst = 32, kLast = 255;
constexpr int kMaxSide = 4096;

bool Make(const Spec& s, const std::string& dir) {
  QFont font(s.family, s.height * kDivisor, false, s.weightIndex);
  platform::FontMatch match;
  if (!platform::FontFind(s.family, font.GetWeight(), &match) || match.family.rfind("DejaVu", 0) != 0) {
    std::fprintf(stderr,
                 "make_texfonts: %s: no DejaVu font for '%s' (found '%s'); install fonts-dejavu-core\n",
                 s.name, s.family, match.family.c_str());
    return false;
  }
  // The smallest picture that holds every glyph: widen, then heighten.
  int w = 64, h = 64;
  DTexFont tf;
  // The pictures too small to hold the glyphs say so: only the fit counts.
  QReportHook warn = qwarn_sethook([](const char*) {});
  bool fits;
  while (!(fits = tf.Create(&font, w, h, kFirst, kLast, nullptr, kDivisor, 1, 0, 0, 0, 0, true))) {
    if (w > h)
      h *= 2;
    else
      w *= 2;
    if (w > kMaxSide || h > kMaxSide) break;
  }
  qwarn_sethook(warn);
  if (!fits) {
    std::fprintf(stderr, "make_texfonts: %s does not fit into %dx%d\n", s.name, kMaxSide, kMaxSide);
    return false;
  }
  const std::string path = dir + "/" + s.name;
  if (!tf.Create(&font, w, h, kFirst, kLast, path.c_str(), kDivisor)) {
    std::fprintf(stderr, "make_texfonts: can't write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %s %s, %dx%d\n", path.c_str(), match.family.c_str(), match.style.c_str(), w, h);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  if (!QIsDirectory(dir.c_str()) && !QCreateDir(dir.c_str())) {
    std::fprintf(stderr, "make_texfonts: can't make folder %s\n", dir.c_str());
    return 1;
  }
  bool ok = true;
  for (const Spec& s : kFonts) ok = Make(s, dir) && ok;
  return ok ? 0 : 1;
}
