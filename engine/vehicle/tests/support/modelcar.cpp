/*
 * Builds a small DGeode in memory and exports it as a .dof file: either a row of separate
 * triangles or one closed tetrahedron, with a single material in both cases.
 */
#include "modelcar.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>

#include <testkit/triangle.h>

namespace standin {

bool WriteModel(const std::string& path, int pieces, bool volume) {
  DGeode m("m");
  m.material[0] = new DMaterial();
  m.material[0]->name = "mat";
  m.materials = 1;
  if (volume) {
    DGeob* g = m.AddGeob();
    g->vertices = 4;
    g->vertex = testkit::AllocFloats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    g->tvertex = testkit::AllocFloats({0, 0, 1, 0, 0, 1, 1, 1});
    // Each face lists its corners counter-clockwise as seen from outside: 0, 2, 1 has the normal
    // (0, 0, -1), pointing away from corner 3. A face in the other order would break the
    // consistent orientation of the solid.
    const uint16_t faces[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    g->indices = 12;
    g->index = static_cast<uint16_t*>(qcalloc(sizeof(faces)));
    for (int i = 0; i < 12; i++) g->index[i] = faces[i];
    g->bursts = 1;
    g->burstCount[0] = 36;
    g->burstVperP[0] = 3;
  } else {
    for (int i = 0; i < pieces; i++) {
      const float x = float(i);
      testkit::FillTriangle(m.AddGeob(), {x - 0.1f, -0.1f, 0, x + 0.1f, -0.1f, 0, x, 0.1f, 0});
    }
  }
  QFile f(path.c_str(), QFile::WRITE);
  return f.IsOpen() && m.ExportDOF(&f);
}

}  // namespace standin
