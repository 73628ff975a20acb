// VScriptPainter: the paint state all scripts share: the fonts loaded so
// far (by base name), the current font and colour, and the textures each
// script created, which live until the script's entry is deleted.
//
// Main thread with the GL context current (the paint list's thread).
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DTexture;
class QFont;

class VScriptPainter {
 public:
  // Empty maps, colour 255, 255, 255, 255, then SetFont("data/fonts/din14").
  VScriptPainter();
  ~VScriptPainter();
  VScriptPainter(const VScriptPainter&) = delete;
  VScriptPainter& operator=(const VScriptPainter&) = delete;

  // Makes the font current, loading it once per base name (folders and
  // extension cut). False when it cannot be created (the current one stays);
  // a name that failed is not tried again, and *first (when given) tells
  // whether this was its first failure, which its caller reports.
  bool SetFont(const char* name, bool* first = nullptr);
  // r, g, b, a in 0..1 (scaled by 255, truncated); also the current font's
  // drawing colour.
  void SetColor(float r, float g, float b, float a);
  // Takes the object into the machine's list (deleted with it); a named
  // object (a texture's file) is found again by FindObject.
  void AddObject(const void* machine, DTexture* object, const std::string& name = "");
  // The machine's object made under the name, null when it made none: a
  // paint script that makes its texture on every pass gets the one it made
  // the first time, so that the textures do not pile up.
  DTexture* FindObject(const void* machine, const std::string& name) const;
  // A file that gave the machine no texture (no such file, no picture):
  // noted once, so that a paint script asking for it on every pass is told
  // once and not read again.
  void NoteFailed(const void* machine, const std::string& name) { failed.insert({machine, name}); }
  bool HasFailed(const void* machine, const std::string& name) const {
    return failed.count({machine, name}) != 0;
  }
  // Deletes the machine's objects (and forgets its failed files); nothing
  // when it has none.
  void RemoveObjects(const void* machine);
  // The machine's objects, null when none.
  const std::vector<DTexture*>* ObjectsOf(const void* machine) const;

  QFont* GetFont() const { return font; }
  const QColor& GetColor() const { return colour; }
  int GetFontCount() const { return static_cast<int>(fonts.size()); }
  // The objects of all machines, what their pixels take (RGBA, 4 bytes a
  // texel, with the mipmap levels of a mipmapped one) and the GL texture
  // names they hold: the memory the scripts' painting owns, shown on the
  // statistics page "Profile".
  int GetObjectCount() const;
  int64_t GetObjectBytes() const;
  int GetObjectNameCount() const;

 private:
  std::map<std::string, std::unique_ptr<QFont>> fonts;
  std::set<std::string> failedFonts;  // names that could not be created
  std::map<const void*, std::vector<DTexture*>> objects;
  std::map<std::pair<const void*, std::string>, DTexture*> named;
  std::set<std::pair<const void*, std::string>> failed;
  QFont* font = nullptr;
  QColor colour{255, 255, 255, 255};
};
