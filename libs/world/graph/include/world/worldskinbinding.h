// WorldSkinBinding: a skinned model's piece bound to its skin and skeleton:
// the piece's render blocks name the skin's weight and index arrays and the
// skeleton's bone matrices, which Update refreshes after the bones moved.
//
// Owns nothing: the piece, skin and skeleton belong to the model that binds
// them, and must outlive the binding or be released first. Main thread.
#pragma once

#include <world/worldbonepalette.h>
#include <world/worldskinarrays.h>

class DSkeleton;
class DSkin;
class WorldGeobNode;

class WorldSkinBinding {
 public:
  WorldSkinBinding() = default;
  ~WorldSkinBinding() { Release(); }
  WorldSkinBinding(const WorldSkinBinding&) = delete;
  WorldSkinBinding& operator=(const WorldSkinBinding&) = delete;

  // The skin's shader arrays must be built.
  void Bind(WorldGeobNode* node_, const DSkin* skin, DSkeleton* skeleton);
  // The skeleton's bone-matrix array anew.
  void Update(DSkeleton* skeleton);
  // The piece draws unskinned again.
  void Release();
  WorldGeobNode* GetNode() const { return node; }

 private:
  WorldGeobNode* node = nullptr;
  WorldSkinArrays arrays;
  WorldBonePalette palette;
};
