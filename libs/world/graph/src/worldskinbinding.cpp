/*
 * Ties a skin's weight arrays and a skeleton's bone matrices to a node, which is given pointers to
 * this object's own arrays and palette.
 */
#include <world/worldskinbinding.h>

#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <world/worldgeobnode.h>

void WorldSkinBinding::Bind(WorldGeobNode* node_, const DSkin* skin, DSkeleton* skeleton) {
  // Detaches the previous node first; a null node or skin then leaves the binding released.
  Release();
  if (!node_ || !skin) return;
  node = node_;
  arrays.vertices = skin->GetVertexCount();
  arrays.weights = skin->GetShaderWeights();
  arrays.indices = skin->GetShaderIndices();
  Update(skeleton);
  node->SetSkin(&arrays, &palette);
}

void WorldSkinBinding::Update(DSkeleton* skeleton) {
  if (!skeleton) return;
  skeleton->UpdateBoneMatrixArray();
  palette.matrices = skeleton->GetBoneMatrixArray();
  palette.count = uint16_t(skeleton->GetBoneCount());
}

void WorldSkinBinding::Release() {
  if (node) node->SetSkin(nullptr, nullptr);
  node = nullptr;
  arrays = WorldSkinArrays();
  palette = WorldBonePalette();
}
