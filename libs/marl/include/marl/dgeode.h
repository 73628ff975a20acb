// DGeode: a model as a list of geobs (pieces), which it owns. Materials,
// levels of detail, loading and painting belong to the model classes around
// it; the bounding-box tree reads the geobs.
#pragma once

#include <cstdint>

class DGeob;

class DGeode {
 public:
  static constexpr int MAX_GEOB = 200;

  DGeode();
  ~DGeode();
  DGeode(const DGeode&) = delete;
  DGeode& operator=(const DGeode&) = delete;

  // Takes ownership. False (reported, the geob deleted) when the model
  // already holds MAX_GEOB geobs.
  bool AddGeob(DGeob* geob);
  int GetGeobCount() const { return geobs; }
  DGeob* GetGeob(int n) const { return (n >= 0 && n < geobs) ? geob[n] : nullptr; }

 private:
  DGeob* geob[MAX_GEOB];
  int32_t geobs;
};
