// Shared objects loaded by name at run time (dlopen).
#pragma once

#include <string>

namespace platform {

// The file name to load for a library name: a ".dll" ending (any case)
// becomes ".so"; anything else stays as given. Names with a '/' are paths
// (resolved through ResolvePath); names without one are searched in the
// system's library path.
std::string LibraryFileName(const std::string& name);

// Loads the library (symbols bound at once, kept local). Null on failure
// with the loader's reason in *error.
void* OpenLibrary(const std::string& name, std::string* error = nullptr);
// The address of a symbol, or null with the reason in *error.
void* LibrarySymbol(void* library, const char* symbol, std::string* error = nullptr);
void CloseLibrary(void* library);

}  // namespace platform
