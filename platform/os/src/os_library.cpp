/*
 * Loads shared libraries through dlopen, turning Windows-style names into local ones first; the
 * handle from OpenLibrary feeds LibrarySymbol and finally CloseLibrary.
 */
#include <platform/os_library.h>

#include <dlfcn.h>
#include <strings.h>

#include <platform/os_path.h>

namespace platform {

std::string LibraryFileName(const std::string& name) {
  std::string n = name;
  // "Foo.DLL" becomes "Foo.so"; a bare ".dll" is left alone.
  if (n.size() > 4 && ::strcasecmp(n.c_str() + n.size() - 4, ".dll") == 0) n.replace(n.size() - 4, 4, ".so");
  // A name without a separator stays bare, so dlopen looks it up in the linker's search path.
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos) n = ResolvePath(n);
  return n;
}

void* OpenLibrary(const std::string& name, std::string* error) {
  if (name.empty()) {
    if (error) *error = "empty library name";
    return nullptr;
  }
  const std::string file = LibraryFileName(name);
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && error) {
    const char* e = ::dlerror();
    *error = e ? e : "unknown error";
  }
  return h;
}

void* LibrarySymbol(void* library, const char* symbol, std::string* error) {
  if (!library || !symbol) {
    if (error) *error = "no library or symbol";
    return nullptr;
  }
  ::dlerror();
  void* p = ::dlsym(library, symbol);
  // A symbol's value can be null, so dlerror, cleared beforehand, decides failure.
  if (const char* e = ::dlerror()) {
    if (error) *error = e;
    return nullptr;
  }
  if (!p && error) *error = "symbol is null";
  return p;
}

void CloseLibrary(void* library) {
  if (library) ::dlclose(library);
}

}  // namespace platform
