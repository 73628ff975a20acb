// VPartKeys: reading one car part's keys from a car tree: dotted paths
// under the part's prefix, and float values checked before a step can use
// them. A value that is not a finite number within the part's limit is
// refused with a warning that names the key, and the default is used, so
// no setting makes a step produce values that are not finite.
#pragma once

#include <tessel/qstring.h>

class QInfo;

class VPartKeys {
 public:
  // The largest magnitude a float setting may have.
  static constexpr float LIMIT = 1e7f;
  // Longest dotted path (characters).
  static constexpr int MAX_PATH = 255;

  // prefix may be null or empty: names are then paths of their own.
  VPartKeys(const QInfo* info, const char* prefix);

  // prefix + "." + name (or name alone), in this object's buffer until the
  // next call.
  const char* Path(const char* name);
  float Float(const char* name, float def, float limit = LIMIT);
  int Int(const char* name, int def);
  bool Exists(const char* name);
  void String(const char* name, qstring& out);
  // Three floats of one key ("1 2 3"), each checked like Float.
  void Floats3(const char* name, float out[3]);

  // A value read elsewhere, checked the same way (path for the warning).
  static float Check(const char* path, float value, float def, float limit = LIMIT);

 private:
  const QInfo* info;
  const char* prefix;
  char path[MAX_PATH + 1];
};
