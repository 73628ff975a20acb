// PRoadMap: the road line the run analyser's map draws: points along the
// middle of a track's road in the world's horizontal plane (x and z, m). The
// engine's minimap implements it above this library. Main thread.
#pragma once

class PRoadMap {
 public:
  virtual ~PRoadMap() = default;
  // Loads the road line of the installed track of that folder name; false
  // (and no points) when it has none.
  virtual bool Load(const char* track) = 0;
  virtual int GetPointCount() const = 0;
  virtual void GetPoint(int i, float* x, float* z) const = 0;
};
