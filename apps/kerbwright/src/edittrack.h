// EditTrack: the track as the editor opens, paints, picks and saves it: the
// special settings and road spline of the engine's track, plus the model
// table of geometry.ini (one .dof model per object). It stands where the
// engine's model-built track will stand: Load with a progress callback that
// may stop it, Save, the node table and the sky colour.
//
// A track knows whether it was read whole: a new (empty) track and a load
// stopped by its progress callback are not, and the editor does not let
// either replace the files on disk unasked.
//
// Main thread only; painting needs the GL context current.
#pragma once

#include <engine/track/vtrack.h>

#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <memory>
#include <vector>

#include "picking.h"
#include "picktree.h"

class DGeode;

class EditTrack : public VTrack {
 public:
  enum NodeFlags { NODE_SKY = 1 };
  // done of total objects, the object's name; false stops the load.
  typedef bool (*ProgressProc)(int done, int total, const char* text);

  struct Node {
    qstring objectName, fileName;
    int flags = 0;
    DGeode* model = nullptr;  // owned
    DVector3 centre;
    float radius = 0;
    std::vector<float> paint;  // per corner: x, y, z, r, g, b (lit once)
    std::shared_ptr<PickTree> tree;
  };

  EditTrack();
  ~EditTrack() override;

  void SetProgressProc(ProgressProc p) { progress = p; }
  // Reads the track record (track.ini, special.ini, spline.ini) and every
  // geometry.ini object of the track's folder. False when the folder has no track.ini or
  // geometry.ini cannot be read; a model that cannot be read is reported
  // and left out. A load stopped by the progress callback keeps what was
  // read and answers true, but the track is not whole.
  bool Load() override;
  // The model table of a geometry.ini tree (models read from the track's
  // folder); the progress callback may stop it as in Load.
  bool LoadGeometry(const QInfo& geo);
  // Writes the special settings and the road spline.
  bool Save() override;
  bool IsWhole() const { return whole; }
  bool WasCancelled() const { return cancelled; }

  int GetNodeCount() const { return int(nodes.size()); }
  const Node& GetNode(int i) const { return nodes[size_t(i)]; }
  const std::vector<PickNode>& GetPickNodes() const { return pickNodes; }
  // Nodes whose model has an index outside its vertex arrays.
  bool IsNodeValid(int i) const;

  // Draws every model with its materials' diffuse colours, lit from above
  // (GL context current, matrices set).
  void PaintModels() const;
  // Every model vertex as a point (the snap-to-vertex view).
  void PaintVertices(float size) const;

 private:
  void AddNode(const char* objectName, const char* fileName, int flags, DGeode* model);
  void Clear();

  std::vector<Node> nodes;
  std::vector<PickNode> pickNodes;
  ProgressProc progress = nullptr;
  bool whole = false;
  bool cancelled = false;
};
