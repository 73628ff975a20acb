#include <engine/script/vscriptpainter.h>

#include <marl/dtexfont.h>
#include <marl/dtexture.h>
#include <tessel/qfont.h>
#include <tessel/qos.h>

#include <cstring>

namespace {

// The name without its folders and its extension.
std::string BaseName(const char* name) {
  std::string s = name ? name : "";
  const size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.erase(dot);
  return s;
}

int Channel(float v) {
  // Truncated toward zero; out-of-range values are held to a byte.
  const float c = v * 255.0f;
  if (!(c > 0)) return 0;
  return c >= 255.0f ? 255 : int(c);
}

}  // namespace

VScriptPainter::VScriptPainter() {
  SetFont("data/fonts/din14");
}

VScriptPainter::~VScriptPainter() {
  while (!objects.empty()) RemoveObjects(objects.begin()->first);
}

bool VScriptPainter::SetFont(const char* name, bool* first) {
  if (first) *first = false;
  const std::string key = BaseName(name);
  auto it = fonts.find(key);
  QFont* f = nullptr;
  if (it != fonts.end()) {
    f = it->second.get();
  } else {
    // A paint script sets its font on every pass: a name that failed is
    // not loaded (nor reported) again.
    const std::string path = name ? name : "";
    if (failedFonts.count(path)) return false;
    // Texture fonts only: a name without its description is no font (asked
    // here, so that the only report is the caller's).
    auto made = std::make_unique<QFont>(path.c_str());
    if (!QFileExists((path + ".dtf").c_str()) || !made->Create()) {
      failedFonts.insert(path);
      if (first) *first = true;
      return false;
    }
    f = made.get();
    fonts.emplace(key, std::move(made));
  }
  font = f;
  if (DTexFont* tf = font->GetTexFont()) tf->color = colour;
  return true;
}

void VScriptPainter::SetColor(float r, float g, float b, float a) {
  colour = QColor(Channel(r), Channel(g), Channel(b), Channel(a));
  if (font)
    if (DTexFont* tf = font->GetTexFont()) tf->color = colour;
}

void VScriptPainter::AddObject(const void* machine, DTexture* object, const std::string& name) {
  if (!object) return;
  objects[machine].push_back(object);
  if (!name.empty()) named[{machine, name}] = object;
}

DTexture* VScriptPainter::FindObject(const void* machine, const std::string& name) const {
  auto it = named.find({machine, name});
  return it == named.end() ? nullptr : it->second;
}

void VScriptPainter::RemoveObjects(const void* machine) {
  // A later machine at the same address asks afresh.
  for (auto f = failed.lower_bound({machine, std::string()}); f != failed.end() && f->first == machine;)
    f = failed.erase(f);
  auto it = objects.find(machine);
  if (it == objects.end()) return;
  for (auto n = named.lower_bound({machine, std::string()}); n != named.end() && n->first.first == machine;)
    n = named.erase(n);
  std::vector<DTexture*> list = std::move(it->second);
  objects.erase(it);
  // The creator's reference: the last one deletes the texture.
  for (DTexture* t : list)
    if (t->Detach()) delete t;
}

const std::vector<DTexture*>* VScriptPainter::ObjectsOf(const void* machine) const {
  auto it = objects.find(machine);
  return it == objects.end() ? nullptr : &it->second;
}

int VScriptPainter::GetObjectCount() const {
  int n = 0;
  for (const auto& [m, list] : objects) n += int(list.size());
  return n;
}

int64_t VScriptPainter::GetObjectBytes() const {
  int64_t bytes = 0;
  for (const auto& [m, list] : objects)
    for (const DTexture* t : list) {
      // Level 0, then each level half as wide and high down to 1 x 1.
      int64_t w = t->GetWidth(), h = t->GetHeight();
      while (w > 0 && h > 0) {
        bytes += w * h * 4;
        if (!t->IsMipmapped() || (w == 1 && h == 1)) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
      }
    }
  return bytes;
}

int VScriptPainter::GetObjectNameCount() const {
  int n = 0;
  for (const auto& [m, list] : objects)
    for (const DTexture* t : list) n += t->GetTextureID() != 0;
  return n;
}
