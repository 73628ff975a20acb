// The editing camera's utilities: a move gizmo (three short axis lines, x
// red, y green, z blue, at a point the user nudges with Alt+digit keys) in
// a group node of the scene graph of its own, and IsCarInScene.
//
// Main thread only.
#pragma once

#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

class DShader;
class WorldGroupNode;
class WorldScene;
class VSceneCar;
struct QEvent;

class VGizmo : public WorldGraphicsNode {
 public:
  static constexpr int SORT_OFFSET = 300;
  // The kind of the item handed to the renderer.
  static constexpr uint32_t ITEM_KIND = 5;

  VGizmo(WorldScene* scene, const char* name);
  ~VGizmo() override;
  const char* TypeName() const override { return "gizmo"; }
  const char* ClassName() const { return "VGizmo"; }

  // A new "gizmo" shader (its first layer writes no depth, sort offset
  // 300) in place of any old one.
  void CreateShader();
  DShader* GetShader() const { return shader; }

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;

  void SetPosition(float x, float y, float z);
  void SetOffset(float x, float y, float z);
  void Move(float dx, float dy, float dz);
  const float* GetPosition() const { return position; }
  const float* GetOffset() const { return offset; }
  // Where the lines start: position + offset.
  void GetOrigin(float out[3]) const;
  void SetAxisLength(float l) { length = l; }
  float GetAxisLength() const { return length; }
  const WorldDrawRecord& GetItem() const { return item; }

  // The window point (x, y, depth 0..1) in world coordinates through the
  // current model-view and projection matrices and viewport; (0, 0, 0) and
  // "Unproject failed" (a warning) when they cannot be inverted. The result
  // is projected back as a check ("Project failed").
  static void WindowToWorld(const float window[3], float world[3]);

 private:
  float position[3] = {0, 0, 0};
  float offset[3] = {0, 0, 0};
  float length = 1.0f;
  DShader* shader = nullptr;
  WorldDrawRecord item;
};

class VEditorUtilities {
 public:
  static constexpr float STEP = 0.1f;

  // The group "editorUtilitiesGroup" as a root node of the scene graph (the
  // engine's when none is given) and the gizmo "gizmo" below it.
  explicit VEditorUtilities(WorldScene* scene = nullptr);
  ~VEditorUtilities();
  VEditorUtilities(const VEditorUtilities&) = delete;
  VEditorUtilities& operator=(const VEditorUtilities&) = delete;

  // Alt+"7" / "1": x by +0.1 / -0.1; "8" / "2": y; "9" / "3": z. True when
  // the gizmo moved.
  bool HandleKey(const QEvent& event);

  VGizmo* GetGizmo() const { return gizmo; }
  WorldGroupNode* GetGroup() const { return group; }

 private:
  VGizmo* gizmo = nullptr;
  WorldGroupNode* group = nullptr;
};

// A car is given and the engine's scene knows it.
bool IsCarInScene(const VSceneCar* car);
