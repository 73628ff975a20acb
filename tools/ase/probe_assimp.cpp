// Reads ASE files with assimp (a peer importer) and prints what the ASE
// tests expect of them: total vertices and faces, and the bounds of every
// vertex in world space. Assimp's ASE reader already turns the file's z-up
// into y-up ((x, y, z) of the file becomes (x, z, -y)), as ours does, so
// its coordinates are printed as they come. Used once, by hand, to make the expected
// values of the committed fixtures; never built or run by the tests.
//
//   g++ -std=c++17 tools/ase/probe_assimp.cpp -lassimp -o /tmp/probe
//   /tmp/probe libs/marl/tests/data/ase/*.ase
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace {

struct Totals {
  unsigned vertices = 0, faces = 0;
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

void Walk(const aiScene* s, const aiNode* n, aiMatrix4x4 parent, Totals* t) {
  aiMatrix4x4 m = parent * n->mTransformation;
  for (unsigned i = 0; i < n->mNumMeshes; i++) {
    const aiMesh* mesh = s->mMeshes[n->mMeshes[i]];
    t->vertices += mesh->mNumVertices;
    t->faces += mesh->mNumFaces;
    for (unsigned v = 0; v < mesh->mNumVertices; v++) {
      aiVector3D p = m * mesh->mVertices[v];
      float y[3] = {p.x, p.y, p.z};
      for (int c = 0; c < 3; c++) {
        t->lo[c] = std::min(t->lo[c], y[c]);
        t->hi[c] = std::max(t->hi[c], y[c]);
      }
    }
  }
  for (unsigned i = 0; i < n->mNumChildren; i++) Walk(s, n->mChildren[i], m, t);
}

}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; a++) {
    Assimp::Importer imp;
    const aiScene* s = imp.ReadFile(argv[a], 0);
    if (!s) {
      std::printf("%s: %s\n", argv[a], imp.GetErrorString());
      continue;
    }
    Totals t;
    Walk(s, s->mRootNode, aiMatrix4x4(), &t);
    std::printf("%s: meshes %u vertices %u faces %u min %.4f %.4f %.4f max %.4f %.4f %.4f\n", argv[a],
                s->mNumMeshes, t.vertices, t.faces, t.lo[0], t.lo[1], t.lo[2], t.hi[0], t.hi[1], t.hi[2]);
  }
  return 0;
}
