// QDynamicLibrary: a shared object loaded by name (a ".dll" name loads the
// ".so" of the same name; paths go through QResolvePath).
#pragma once

#include <string>

class QDynamicLibrary {
 public:
  // Loads at once; failure reports "QDynamicLibrary could not load: ..." and
  // leaves an invalid object.
  explicit QDynamicLibrary(const char* name);
  virtual ~QDynamicLibrary();
  QDynamicLibrary(const QDynamicLibrary&) = delete;
  QDynamicLibrary& operator=(const QDynamicLibrary&) = delete;

  bool IsValid() const { return handle != nullptr; }
  const char* GetName() const { return name.c_str(); }
  // The entry point, or null (reported) when the library did not load or
  // has no such symbol.
  void* GetSymbol(const char* symbol);

 private:
  std::string name;
  void* handle = nullptr;
};
