// WorldShadowMapper: the cascaded shadow maps of the sun for the scene's
// main camera. A profile describes up to four splits: how far each reaches,
// how large its depth map is and how often it is re-rendered. Each frame the
// mapper places one sun camera per split around the point the main camera
// looks at, snaps it to whole shadow-map texels, renders the shadow casters
// into that split's tile of a depth atlas (2 x 2 tiles at most) and keeps the
// matrix that maps world positions to the tile's shadow-map coordinates.
// The renderer binds the atlas and uploads those matrices to receivers.
//
// Created and owned by the scene; the host sets the camera each frame and
// calls Render before the scene's own view, PaintDebug at the frame's end.
// Main thread only.
#pragma once

#include <marl/dcamera.h>
#include <marl/dmatrix4.h>
#include <tessel/qstring.h>

#include <cstdint>

class DFBOTexture;
class DPipe;
class QInfo;
class WorldRenderer;
class WorldScene;

// One profile (one "profile<N>" key).
struct WorldShadowProfile {
  enum { MAX_SPLITS = 4 };
  enum : int32_t { FLAG_DEBUG = 0x1, FLAG_STAGGERED = 0x2 };

  qstring name;
  int32_t flags = 0;
  uint32_t frameCounter = 0;
  uint16_t splits = 1;
  uint16_t mapSize = 1024;
  uint16_t renderOffset[MAX_SPLITS] = {};
  uint16_t renderPeriod[MAX_SPLITS] = {2, 2, 2, 2};
  float splitDistance[MAX_SPLITS] = {0, 10, 20, 30};
  float splitCorrection[MAX_SPLITS] = {0.0001f, 0.0001f, 0.0001f, 0.0001f};
  float splitViewAngle[MAX_SPLITS] = {};
  DMatrix4 splitTextureMatrix[MAX_SPLITS];
  DCamera splitCamera[MAX_SPLITS];
  DFBOTexture* frameBuffer = nullptr;  // owned

  WorldShadowProfile() = default;
  ~WorldShadowProfile();
  WorldShadowProfile(const WorldShadowProfile&) = delete;
  WorldShadowProfile& operator=(const WorldShadowProfile&) = delete;

  // Atlas size: (splits > 1 ? 2 : 1) x map size by (splits > 2 ? 2 : 1) x
  // map size.
  int AtlasWidth() const { return (splits > 1 ? 2 : 1) * mapSize; }
  int AtlasHeight() const { return (splits > 2 ? 2 : 1) * mapSize; }
  // Lower-left corner of split i's tile.
  int TileX(int i) const { return (i % 2) * mapSize; }
  int TileY(int i) const { return (i / 2) * mapSize; }
  // Whether split i is drawn on the profile's current frame.
  bool IsSplitDue(int i) const;
};

class WorldShadowMapper {
 public:
  enum : int32_t { FLAG_ENABLED = 0x1, FLAG_DEBUG = 0x2 };
  enum { MAX_PROFILES = 20 };

  explicit WorldShadowMapper(WorldScene* scene);
  ~WorldShadowMapper();
  WorldShadowMapper(const WorldShadowMapper&) = delete;
  WorldShadowMapper& operator=(const WorldShadowMapper&) = delete;

  // The keys under the prefix ("renderer.shadowmapping") with the
  // renderer's GPU program folder.
  void LoadSettings(QInfo* info, const char* prefix, const char* shaderFolder);
  void LoadProfiles(QInfo* info, const char* prefix);
  // Makes a profile current; out of range warns and changes nothing.
  void EnableProfile(int index);
  int FindProfile(const char* name) const;
  // Renders the current camera's profile.
  void Render();
  // Binds the depth atlas on unit 7 for a block of the colour pass.
  void BindTextures();
  void PaintDebug();
  // Places the split cameras of the current profile around the camera's
  // focus (also used by tests without a display).
  void UpdateSplitCameras();

  bool IsEnabled() const { return (flags & FLAG_ENABLED) != 0; }
  int32_t GetFlags() const { return flags; }
  WorldScene* GetScene() const { return scene; }
  void SetCamera(DCamera* c) { camera = c; }
  DCamera* GetCamera() const { return camera; }
  int GetProfileCount() const { return profileCount; }
  WorldShadowProfile* GetProfile(int i) const { return (i >= 0 && i < profileCount) ? profile[i] : nullptr; }
  WorldShadowProfile* GetCurrentProfile() const { return current; }
  int GetDebugSize() const { return debugSize; }

 private:
  void GenerateBufferObjects(WorldShadowProfile* p);
  WorldRenderer* GetRenderer() const;

  int32_t flags;
  WorldScene* scene;
  DPipe* pipe;
  int32_t debugFragment, debugVertex;
  DCamera* camera;
  int32_t profileCount;
  WorldShadowProfile* profile[MAX_PROFILES];
  WorldShadowProfile* current;
  int32_t debugSize;
};
