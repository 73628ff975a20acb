// One model object of a model-built track: its flags, its model file, the
// scene nodes that show it and where it came from in geometry.ini, so that
// saving writes back what the editor changed and nothing else.
//
// Ownership: the record owns its scene nodes (the geode node, and the
// "tf_track" transformation node of a relative object) and its motion
// plug-in; the model belongs to the model manager through the geode node.
// Main thread only.
#pragma once

#include <engine/vehicle/vmotionplugin.h>

#include <marl/dmatrix4.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <memory>

class DGeode;
class VAnimated;
class WorldGeodeNode;
class WorldTransformationNode;

struct VTrackNode {
  // Object flags as geometry.ini stores them.
  enum : uint32_t {
    SKY = 0x1,
    COLLIDE = 0x2,
    SURFACE = 0x4,
    RELATIVE = 0x8,
    INVISIBLE = 0x10,
    NO_CULLING = 0x20,
    NO_ZBUFFER = 0x40,
    DECAL = 0x80,
    RECEIVE_SHADOW = 0x100,
    RECEIVE_LIGHT = 0x200,
    MOVABLE = 0x400,
  };
  static constexpr int MAX_LODS = 10;

  VTrackNode();
  ~VTrackNode();
  VTrackNode(const VTrackNode&) = delete;
  VTrackNode& operator=(const VTrackNode&) = delete;

  uint32_t flags = 0;
  qstring file;  // trimmed, lower case, relative to the track folder
  qstring name;  // the object's name (the last part of its path)
  std::unique_ptr<WorldGeodeNode> geodeNode;
  std::unique_ptr<WorldTransformationNode> transformNode;  // may be null
  DGeode* geode = nullptr;
  DMatrix4 matrix;
  float centre[3] = {0, 0, 0};
  float radius = 0;
  float lodDistance[MAX_LODS] = {};
  std::unique_ptr<VMotionPlugin> motionPlugin;  // may be null
  // A movable object (flag MOVABLE): owned by the track's movable list with
  // its model and scene nodes; geodeNode and transformNode stay empty.
  VAnimated* movable = nullptr;
  VortaMotionRecord motionRecord{};

  // Where the object came from: its path in geometry.ini ("objects.<name>",
  // empty for an object the editor added) and the file and flags the loader
  // derived from it. Saving rewrites a key only when its value changed.
  qstring objectPath;
  qstring loadedFile;
  uint32_t loadedFlags = 0;
};
