/*
 * Opens a library on construction and keeps its handle until destruction, so symbols must not be
 * used after the object is gone. A failed open is only logged; the object stays usable.
 */
#include <tessel/qdynamiclibrary.h>

#include <platform/os_library.h>

#include <tessel/qdebug.h>

QDynamicLibrary::QDynamicLibrary(const char* name) : name_(name ? name : "") {
  std::string why;
  handle_ = platform::OpenLibrary(name_, &why);
  if (!handle_) {
    qerr("QDynamicLibrary could not load: \"%s\"\n", name_.c_str());
    qdbg("QDynamicLibrary: %s\n", why.c_str());
  }
}

QDynamicLibrary::~QDynamicLibrary() {
  platform::CloseLibrary(handle_);
}

void* QDynamicLibrary::GetSymbol(const char* symbol) {
  // After a failed open each lookup ends here with null, so callers must check the result.
  if (!handle_) {
    qerr("QDynamicLibrary: Didn't load symbol '%s' because library wasn't valid!\n", symbol ? symbol : "");
    return nullptr;
  }
  void* p = platform::LibrarySymbol(handle_, symbol);
  if (!p) qerr("Failed to load symbol(%s) from library(%s)\n", symbol ? symbol : "", name_.c_str());
  return p;
}
