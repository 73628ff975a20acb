// WorldGeobNode: one piece (DGeob) of a model in the scene graph. Each
// collection that keeps the node turns the piece into one render block with
// the shader of the piece's material (or a shader of its own), the model
// matrices of the traversal when the node lies below a transformation node,
// and a draw record of the piece's arrays. The node keeps the matrices and
// the draw record in its own storage, so blocks hold plain pointers.
//
// Made by the geode node that owns it (WorldGeodeNode::UseGeode).
// Main thread only.
#pragma once

#include <marl/dmatrix4.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

class DGeob;
class DShader;
struct WorldBonePalette;
struct WorldSkinArrays;

class WorldGeobNode : public WorldGraphicsNode {
 public:
  WorldGeobNode(WorldScene* scene, const char* name);
  // Deletes its own shader.
  ~WorldGeobNode() override;
  const char* TypeName() const override { return "geob"; }

  // Takes the piece; a piece without material is refused with a warning
  // (the node then never yields a block). The shader is the material's,
  // else one the node makes from the material. The box becomes the piece's.
  void UseGeob(DGeob* geob);
  void UpdateBoundingBox();
  int Enter(WorldTraversal* traversal) override;

  DGeob* GetGeob() const { return geob; }
  DShader* GetShader() const { return shader; }
  DShader* GetOwnShader() const { return ownShader; }
  const WorldDrawRecord& GetDrawRecord() const { return draw; }
  // Set by skinned models; copied into every block.
  void SetSkin(const WorldSkinArrays* skin_, const WorldBonePalette* bones_) {
    skin = skin_;
    bones = bones_;
  }

 private:
  void RefreshDrawRecord();

  DGeob* geob;
  DShader* shader;
  DShader* ownShader;  // owned
  DMatrix4 model;
  DMatrix4 previousModel;
  WorldDrawRecord draw;
  const WorldSkinArrays* skin;
  const WorldBonePalette* bones;
};
