// Fuzz target: the skinning and animation export of an imported piece
// (ASEImportSkin). A box of eight corners is read once as the piece; the
// input is the skin file, read into a new skeleton, skin and animation, and
// when that succeeds read a second time over the skeleton it built (the
// bones must then match by count and names). A skin never has more vertices
// than the piece.
#include <marl/danimation.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodease.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qfile.h>

#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A box of eight corners, as a 3ds max export writes it.
std::string BoxText() {
  static const float kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0},
                                      {0, 0, 3}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
  static const int kFace[12][3] = {{0, 2, 3}, {3, 1, 0}, {4, 5, 7}, {7, 6, 4}, {0, 1, 5}, {5, 4, 0},
                                   {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3}, {2, 0, 4}, {4, 6, 2}};
  std::string s = "*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*NODE_NAME \"Box01\"\n\t*NODE_TM {\n";
  s += "\t\t*NODE_NAME \"Box01\"\n\t\t*TM_ROW0 1 0 0\n\t\t*TM_ROW1 0 1 0\n\t\t*TM_ROW2 0 0 1\n";
  s += "\t\t*TM_ROW3 0 0 0\n\t}\n\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 8\n";
  s += "\t\t*MESH_NUMFACES 12\n\t\t*MESH_VERTEX_LIST {\n";
  char line[256];
  for (int v = 0; v < 8; v++) {
    std::snprintf(line, sizeof line, "\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f\n", v, kCorner[v][0],
                  kCorner[v][1], kCorner[v][2]);
    s += line;
  }
  s += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
  for (int f = 0; f < 12; f++) {
    std::snprintf(line, sizeof line,
                  "\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t "
                  "*MESH_SMOOTHING 1 \t*MESH_MTLID 0\n",
                  f, kFace[f][0], kFace[f][1], kFace[f][2]);
    s += line;
  }
  s += "\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n";
  return s;
}

struct Piece {
  DGeode model{"box"};
  std::vector<int32_t> corners;
  const DGeob* geob = nullptr;
};

const Piece& Box() {
  static const Piece* piece = [] {
    auto* p = new Piece;
    const std::string box = BoxText();
    std::vector<char> text(box.begin(), box.end());
    QFile in("box.ase", text.data(), int(text.size()));
    if (!p->model.ImportASE(&in, "box.ase", &p->corners) || p->model.geobs < 1) {
      std::fprintf(stderr, "the box did not read\n");
      std::abort();
    }
    p->geob = p->model.geob[0];
    return p;
  }();
  return *piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > (size_t(1) << 20)) return 0;
  const Piece& box = Box();
  std::string dir = (std::filesystem::temp_directory_path() / "vt-fuzz-aseskin-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 0;
  const std::string name = dir + "/skin.ase";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    DSkeleton skeleton;
    DSkin skin;
    DAnimation animation;
    if (ASEImportSkin(name.c_str(), box.geob, box.corners, &skeleton, &skin, &animation, "walk")) {
      if (skin.GetVertexCount() > box.geob->vertices) {
        std::fprintf(stderr, "skin %d > %d\n", skin.GetVertexCount(), box.geob->vertices);
        std::abort();
      }
      DSkin again;
      DAnimation more;
      if (ASEImportSkin(name.c_str(), box.geob, box.corners, &skeleton, &again, &more, "again") &&
          again.GetVertexCount() > box.geob->vertices)
        std::abort();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
