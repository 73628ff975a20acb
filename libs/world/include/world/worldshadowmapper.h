// WorldShadowMapper: the cascaded shadow maps of the sun, created and owned
// by the scene. This is the part the scene itself needs: it is made with the
// scene, reads its settings when the scene does and stays disabled; the
// profiles, the sun cameras and the depth passes come with the renderer.
//
// Main thread only.
#pragma once

#include <cstdint>

class QInfo;
class WorldScene;

class WorldShadowMapper {
 public:
  enum : int32_t { FLAG_ENABLED = 0x1, FLAG_DEBUG = 0x2 };

  explicit WorldShadowMapper(WorldScene* scene);
  ~WorldShadowMapper() {}
  WorldShadowMapper(const WorldShadowMapper&) = delete;
  WorldShadowMapper& operator=(const WorldShadowMapper&) = delete;

  // The keys under the prefix ("renderer.shadowmapping") with the
  // renderer's GPU program folder; reads nothing yet.
  void LoadSettings(QInfo* info, const char* prefix, const char* shaderFolder);
  bool IsEnabled() const { return (flags & FLAG_ENABLED) != 0; }
  int32_t GetFlags() const { return flags; }
  WorldScene* GetScene() const { return scene; }

 private:
  int32_t flags;
  WorldScene* scene;
};
