/*
 * Opens a shared library, accepts or rejects it by the version number it exports, and looks up its
 * functions by name. Addresses from GetFunction hold only while the library is open, so a derived
 * class must resolve its functions again after another Load. The destructor closes whatever is
 * still open.
 */
#include <engine/vehicle/vplugin.h>

#include <platform/os_library.h>

#include <tessel/qdebug.h>

#include <cstring>
#include <string>

bool VPlugin::IsPlainName(const char* name) {
  if (!name) return false;
  const size_t n = std::strlen(name);
  if (n < 1 || n > 32) return false;
  for (size_t i = 0; i < n; i++) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

VPlugin::VPlugin(const char* name_, int requiredVersion_) : requiredVersion(requiredVersion_) {
  SetName(name_);
  // Set once, after SetName, so that a motion library can read the object and its name through its
  // record.
  header.engine = this;
  header.name = GetName();
}

VPlugin::~VPlugin() {
  Unload();
}

bool VPlugin::Load(const char* path) {
  Unload();
  std::string why;
  library = platform::OpenLibrary(path ? path : "", &why);
  if (!library) {
    qwarn("VPlugin: can't open '%s'", path ? path : "");
    qdbg("VPlugin: %s\n", why.c_str());
    return false;
  }
  auto version = reinterpret_cast<VortaVersionProc>(GetFunction("Version"));
  if (!version) {
    qwarn("VPlugin [%s]: no version function in plugin", GetName());
    // Init has not run on this path, nor on the version path below, though the library stays open
    // and GetFunction still works.
    return false;
  }
  const int v = version();
  qdbg("Plugin version: %d, req'd: %d\n", v, requiredVersion);
  // An equal or newer version passes: with 200 required, 200 and 201 load and 100 fails.
  if (v < requiredVersion) {
    qwarn("VPlugin [%s]: plugin version (%d) older than required (%d)", GetName(), v, requiredVersion);
    flags |= FLAG_VERSION_TOO_OLD;
    return false;
  }
  init = reinterpret_cast<VortaInitProc>(GetFunction("Init"));
  if (init)
    init();
  else
    qwarn("VPlugin [%s]: no Init() function in plugin", GetName());
  return true;
}

void* VPlugin::GetFunction(const char* name) const {
  return library ? platform::LibrarySymbol(library, name) : nullptr;
}

bool VPlugin::IsType(const char* text) const {
  auto type = reinterpret_cast<VortaTypeProc>(GetFunction("Type"));
  // A library without a "Type" export matches no text.
  if (!type || !text) return false;
  const char* t = type();
  return t && std::strcmp(t, text) == 0;
}

void VPlugin::Unload() {
  // Makes a repeated call harmless; Load and the destructor both call this without checking first.
  if (!library) return;
  platform::CloseLibrary(library);
  library = nullptr;
  init = nullptr;
}
