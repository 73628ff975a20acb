// A track object's motion plug-in: a native library under
// "data/plugins/motion" whose entry point "pinMotion" moves the object's
// model once per simulation step. The record handed to it holds two words
// (both 0) and the model.
//
// Main thread (the track's owner) or the physics thread while the track
// steps; one thread at a time.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class DGeode;

struct VMotionRecord {
  int32_t word[2] = {0, 0};
  DGeode* model = nullptr;  // set before each step
};

class VMotionPlugin {
 public:
  typedef void (*MotionProc)(VMotionRecord* record);

  explicit VMotionPlugin(const char* objectName);
  ~VMotionPlugin();
  VMotionPlugin(const VMotionPlugin&) = delete;
  VMotionPlugin& operator=(const VMotionPlugin&) = delete;

  // Whether a plug-in name is a plain name (letters, digits, '_', '-' and
  // '.' not leading, at most 64 characters): only those choose a library,
  // so a track file cannot load one from elsewhere.
  static bool IsPlainName(const char* name);
  // "data/plugins/motion/<name>.so".
  static qstring LibraryPath(const char* name);

  // Opens the library; false when it cannot be loaded.
  bool Load(const char* libraryPath);
  // Finds the entry point; false when the library lacks it.
  bool FindEntryPoints();
  void Step(VMotionRecord* record) const {
    if (motion) motion(record);
  }
  MotionProc GetMotionProc() const { return motion; }
  const qstring& GetObjectName() const { return objectName; }

 private:
  qstring objectName;
  void* library = nullptr;
  MotionProc motion = nullptr;
};
