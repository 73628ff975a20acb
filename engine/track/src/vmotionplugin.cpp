/*
 * Opens a motion library, looks up its pinMotion function and closes the library on destruction.
 * Load has to succeed before FindEntryPoints can find anything.
 */
#include <engine/track/vmotionplugin.h>

#include <platform/os_library.h>

#include <cstring>

VMotionPlugin::VMotionPlugin(const char* name) : objectName(name ? name : "") {}

VMotionPlugin::~VMotionPlugin() {
  if (library) platform::CloseLibrary(library);
}

bool VMotionPlugin::IsPlainName(const char* name) {
  // The accepted characters leave out the slash. "a.b" passes, while ".a" and "a..b" do not.
  if (!name || !*name || *name == '.') return false;
  size_t n = std::strlen(name);
  if (n > 64) return false;
  for (size_t i = 0; i < n; i++) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return std::strstr(name, "..") == nullptr;
}

qstring VMotionPlugin::LibraryPath(const char* name) {
  qstring path = "data/plugins/motion/";
  path += name ? name : "";
  path += ".so";
  return path;
}

bool VMotionPlugin::Load(const char* libraryPath) {
  if (library) platform::CloseLibrary(library);
  // The old pointer led into the library just closed, so FindEntryPoints must be called again
  // after each load.
  motion = nullptr;
  library = platform::OpenLibrary(libraryPath ? libraryPath : "");
  return library != nullptr;
}

bool VMotionPlugin::FindEntryPoints() {
  if (!library) return false;
  motion = reinterpret_cast<MotionProc>(platform::LibrarySymbol(library, "pinMotion"));
  return motion != nullptr;
}
