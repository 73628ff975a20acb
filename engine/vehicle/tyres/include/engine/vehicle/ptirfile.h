// A tyre property file (.tir): sections in square brackets and "KEY = value"
// lines with '$', '!' or '\'' comments, read into a flat list of properties
// named "<section>.<key>" in lower case ("vertical.fnomin"). Values can be
// queried, changed in memory and written back.
//
// Writing back touches only the value texts that SetFloat changed: every other
// byte of the file (layout, blanks, comments, line ends) stays as it was. A
// file is never written when nothing was changed, so merely reading a user's
// tyre file (as every car load does) leaves it untouched.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PTirFile {
 public:
  static constexpr int MAX_PROPERTIES = 1000;

  // Stores the name and loads the file (a file that cannot be read is
  // reported and gives an empty property list).
  explicit PTirFile(const char* fileName);
  // Writes the file back when a value was changed.
  ~PTirFile();
  PTirFile(const PTirFile&) = delete;
  PTirFile& operator=(const PTirFile&) = delete;

  // (Re)reads the file; false when it cannot be opened.
  bool Load();
  // Writes changed values back in place; true when there was nothing to write
  // or the file was written. Never creates a file that was not loaded.
  bool Save();

  // Index of the first property with exactly this name, or -1.
  int FindProperty(const char* name) const;
  // The value text read as a decimal number (like atof/atoi: leading blanks
  // skipped, reading stops at the first character that cannot continue the
  // number, no number gives 0); the default when there is no such property.
  float GetFloat(const char* name, float def) const;
  int GetInt(const char* name, int def) const;
  // Replaces the value text of the first property of that name by the value
  // printed with "%f" (or with "%.9g" when "%f" would not read back as the
  // same float); false (nothing added) when there is no such property. A
  // value the text already reads as changes nothing.
  bool SetFloat(const char* name, float value);

  const char* GetFileName() const { return fileName.c_str(); }
  int GetCount() const { return static_cast<int>(props.size()); }
  const char* GetName(int i) const;
  const char* GetValue(int i) const;
  // True when the file was read (an empty file too).
  bool IsLoaded() const { return loaded; }
  // True when a value was changed since the last load or save.
  bool IsModified() const { return modified; }

  // The bytes Save writes: the loaded bytes with the changed value texts put
  // in.
  std::string Compose() const;

  // Parses file contents held in memory (what Load does after reading the
  // file); used by Load and by the fuzz target.
  void Parse(const std::string& bytes);

 private:
  struct Property {
    std::string name;
    std::string value;
    // Where the value text sits in the loaded bytes: the bytes that a changed
    // value replaces on Save.
    size_t spanBegin = 0;
    size_t spanLength = 0;
    bool changed = false;
  };

  std::string fileName;  // as given
  std::string path;      // as found on disk
  std::string bytes_;    // the file as loaded (or last saved)
  std::vector<Property> props;
  bool loaded = false;
  bool modified = false;
};
