// WorldRenderBlock: one drawing that a node hands to the renderer during the
// collection of a view: the shader to draw with, the node that made it, its
// model matrices (none for world-space geometry) and what to draw. Blocks
// live in the scene's fixed array for one view; every pointer is borrowed
// from the node, which keeps the matrices and the draw record in its own
// storage so that blocks stay plain.
#pragma once

class DMatrix4;
class DShader;
class WorldGraphicsNode;
struct WorldBonePalette;
struct WorldDrawRecord;
struct WorldSkinArrays;

struct WorldRenderBlock {
  DShader* shader;
  WorldGraphicsNode* node;
  // The traversal's model matrix when the node lies below a transformation
  // node, else none.
  const DMatrix4* model;
  // Likewise for the previous frame (motion blur), or none.
  const DMatrix4* previousModel;
  // What to draw, or none.
  const WorldDrawRecord* draw;
  // Skinning of a skinned model's piece (set by the car's skinned models
  // through their geob nodes), or none.
  const WorldSkinArrays* skin;
  const WorldBonePalette* bones;
};
