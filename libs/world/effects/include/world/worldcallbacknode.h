// WorldCallbackNode: lets its owner paint arbitrary geometry in the sorted
// render order: each view it yields one block with its own shader (sort
// offset 1500, late among the scene's shaders), and when the renderer
// reaches that block in its colour pass it prepares the pipe for the
// shader and calls the owner's function with the user value. The engine's
// 3-D dials and best line paint through one ("dials3D").
//
// Main thread only.
#pragma once

#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

#include <cstdint>

class DShader;

class WorldCallbackNode : public WorldGraphicsNode {
 public:
  typedef void (*Callback)(intptr_t user);
  enum { SORT_OFFSET = 1500 };

  WorldCallbackNode(WorldScene* scene, const char* name, Callback callback, intptr_t user);
  // Deletes its own shader.
  ~WorldCallbackNode() override;
  const char* TypeName() const override { return "callback"; }

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;

  DShader* GetShader() const { return shader; }
  void SetCallback(Callback c, intptr_t user_) {
    callback = c;
    user = user_;
  }

 private:
  Callback callback;
  intptr_t user;
  DShader* shader;       // owned
  WorldDrawRecord draw;  // triangles, no vertices: the renderer draws nothing itself
};
