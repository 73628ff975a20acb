/*
 * Loads a shared library on construction, looks up symbols in it by name and closes it on
 * destruction.
 */
#include <tessel/qdynamiclibrary.h>

#include <platform/os_library.h>

#include <tessel/qdebug.h>

QDynamicLibrary::QDynamicLibrary(const char* name_) : name(name_ ? name_ : "") {
  std::string why;
  handle = platform::OpenLibrary(name, &why);
  // A failed load only logs and leaves handle null; the object stays usable, and GetSymbol then
  // returns null for any name.
  if (!handle) {
    qerr("QDynamicLibrary could not load: \"%s\"\n", name.c_str());
    qdbg("QDynamicLibrary: %s\n", why.c_str());
  }
}

QDynamicLibrary::~QDynamicLibrary() {
  platform::CloseLibrary(handle);
}

void* QDynamicLibrary::GetSymbol(const char* symbol) {
  if (!handle) {
    qerr("QDynamicLibrary: Didn't load symbol '%s' because library wasn't valid!\n", symbol ? symbol : "");
    return nullptr;
  }
  void* p = platform::LibrarySymbol(handle, symbol);
  if (!p) qerr("Failed to load symbol(%s) from library(%s)\n", symbol ? symbol : "", name.c_str());
  return p;
}
