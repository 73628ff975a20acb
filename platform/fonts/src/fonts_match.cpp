// Font lookup through fontconfig.
#include <platform/fonts_match.h>
#include <platform/text_cp1252.h>

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace platform {
namespace {
// Windows family names and the generic family each belongs to. A known name
// is pinned: it asks for the set-up's DejaVu family of its kind, with the
// generic family as the fallback where DejaVu is missing, and never for the
// name itself, so that another installed font claiming the name (URW's
// Nimbus fonts answer for "courier" and "helvetica") does not change what
// the programs draw.
struct Generic {
  const char* name;
  const char* generic;
};
const Generic kGenerics[] = {
    {"ms sans serif", "sans-serif"},
    {"ms shell dlg", "sans-serif"},
    {"ms shell dlg 2", "sans-serif"},
    {"arial", "sans-serif"},
    {"helvetica", "sans-serif"},
    {"tahoma", "sans-serif"},
    {"verdana", "sans-serif"},
    {"segoe ui", "sans-serif"},
    {"microsoft sans serif", "sans-serif"},
    {"system", "sans-serif"},
    {"courier", "monospace"},
    {"courier new", "monospace"},
    {"fixedsys", "monospace"},
    {"terminal", "monospace"},
    {"lucida console", "monospace"},
    {"consolas", "monospace"},
    {"times", "serif"},
    {"times new roman", "serif"},
    {"ms serif", "serif"},
    {"georgia", "serif"},
};

// The family the set-up installs for each generic family.
const char* Pinned(const char* generic) {
  if (std::strcmp(generic, "monospace") == 0) return "DejaVu Sans Mono";
  if (std::strcmp(generic, "serif") == 0) return "DejaVu Serif";
  return "DejaVu Sans";
}

std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = char(std::tolower((unsigned char)c));
  return r;
}

bool g_initDone = false;
bool g_initOk = false;
// Answers already found, by family (as given) and weight: programs and
// widgets make the same few fonts again and again.
std::map<std::pair<std::string, int>, FontMatch> g_found;

bool Lookup(const char* family, int weight, FontMatch* out);
}  // namespace

bool FontFind(const char* family, int weight, FontMatch* out) {
  if (!out) return false;
  std::pair<std::string, int> key(family ? family : "", weight);
  auto it = g_found.find(key);
  if (it != g_found.end()) {
    *out = it->second;
    return true;
  }
  if (!Lookup(family, weight, out)) return false;
  g_found.emplace(key, *out);
  return true;
}

namespace {
bool Lookup(const char* family, int weight, FontMatch* out) {
  if (!g_initDone) {
    g_initDone = true;
    g_initOk = FcInit() == FcTrue;
  }
  if (!g_initOk) return false;
  std::string name = Cp1252ToUtf8(family, Cp1252Undefined::CONTROL_CODE);
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  const std::string low = Lower(name);
  const Generic* known = nullptr;
  for (const Generic& g : kGenerics)
    if (low == g.name) known = &g;
  if (known) {
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)Pinned(known->generic));
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)known->generic);
  } else if (!name.empty()) {
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)name.c_str());
  }
  int w = weight <= 0 ? 400 : weight;
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(w));
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
    ok = true;
    out->file = (const char*)file;
    int index = 0;
    out->index = FcPatternGetInteger(m, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* s = nullptr;
    out->family = FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch && s ? (const char*)s : "";
    s = nullptr;
    out->style = FcPatternGetString(m, FC_STYLE, 0, &s) == FcResultMatch && s ? (const char*)s : "";
    int fw = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(m, FC_WEIGHT, 0, &fw) != FcResultMatch) fw = FC_WEIGHT_REGULAR;
    out->weight = FcWeightToOpenType(fw);
    FcBool b = FcFalse;
    out->embolden = FcPatternGetBool(m, FC_EMBOLDEN, 0, &b) == FcResultMatch && b;
    int spacing = FC_PROPORTIONAL;
    out->fixedPitch = FcPatternGetInteger(m, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO;
  }
  FcPatternDestroy(m);
  return ok;
}
}  // namespace
}  // namespace platform
