// DGeodeBuilder: makes a model in memory from triangles added piece by
// piece, for geometry computed at run time. The models it builds belong to
// the caller; the pieces stay with the builder.
//
//   DGeodeBuilder b;
//   DBuilderGeob* g = b.MakeGeob();
//   g->AddTriangle(p0, p1, p2);
//   DGeode* model = b.Build("skid", "images/skid.tga");
//
// Main thread only.
#pragma once

class DBuilderGeob;
class DGeode;

class DGeodeBuilder {
 public:
  enum { MAX_GEOBS = 100 };

  DBuilderGeob* geob[MAX_GEOBS] = {};
  int geobs = 0;

  DGeodeBuilder() {}
  ~DGeodeBuilder();
  DGeodeBuilder(const DGeodeBuilder&) = delete;
  DGeodeBuilder& operator=(const DGeodeBuilder&) = delete;

  // A new piece; null (with a report) when 100 are held or memory runs out.
  DBuilderGeob* MakeGeob();
  // A model of one geob per piece (one triangle burst each) with the
  // image as its material's texture.
  DGeode* Build(const char* modelName, const char* imageFile);
  // Takes the first geob's arrays away without freeing them (the caller
  // has taken them over).
  static void DetachArrays(DGeode* model);
};
