// EditTrack: the track as the editor opens, paints, picks and saves it: the
// engine's model-built track (its models loaded into the scene graph with
// their shaders and textures, saved back by the track's own save) plus the
// editor's pick table, built from the loaded nodes.
//
// A track knows whether it was read whole: a new (empty) track and a load
// stopped by its progress callback are not, and the editor does not let
// either replace the files on disk unasked.
//
// Main thread only; loading needs a scene graph (the manager's, or one given
// with SetScene) and a GL context (see VTrackVRML::SetCanvasCheck); painting
// the vertices needs the GL context current.
#pragma once

#include <engine/track/vtrackvrml.h>

#include <memory>
#include <string>
#include <vector>

#include "picking.h"
#include "picktree.h"

class EditTrack : public VTrackVRML {
 public:
  EditTrack();
  ~EditTrack() override;

  // The whole load road of the model-built track, then the pick table. False
  // when the folder has no track.ini or geometry.ini, or the track cannot be
  // loaded; a model that cannot be read is reported and left out. A load
  // stopped by the progress callback keeps what was read and answers true,
  // but the track is not whole. A track object loads once.
  bool Load() override;
  bool IsWhole() const { return whole; }
  bool WasCancelled() const { return WasLoadCancelled(); }

  const std::vector<PickNode>& GetPickNodes() const { return pickNodes; }
  // What the user is told of the objects of geometry.ini that did not load
  // (at most maxLines of them named, one a line); empty when all loaded.
  std::string DescribeLoadFailures(int maxLines) const;
  // Nodes whose model has an index outside its vertex arrays.
  bool IsNodeValid(int i) const;
  // Every model vertex as a point (the snap-to-vertex view).
  void PaintVertices(float size) const;

 private:
  void BuildPickTable();

  std::vector<PickNode> pickNodes;
  std::vector<std::unique_ptr<PickTree>> trees;
  bool loaded = false;
  bool whole = false;
};
