// Files of movable track objects for the tests and the fuzz targets: a
// closed box model and a skinned model's .anim file. Header only.
#pragma once

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace tracktest {

// A closed box model from min to max: one piece of eight corners.
inline bool WriteBox(const std::string& path, DVector3 lo, DVector3 hi) {
  DGeode m("box");
  m.material[0] = new DMaterial();
  m.material[0]->name = "mat";
  m.materials = 1;
  DGeob* g = m.AddGeob();
  g->vertices = 8;
  g->vertex = static_cast<float*>(qcalloc(24 * sizeof(float)));
  for (int i = 0; i < 8; i++) {
    g->vertex[3 * i] = (i & 1) ? hi.x : lo.x;
    g->vertex[3 * i + 1] = (i & 2) ? hi.y : lo.y;
    g->vertex[3 * i + 2] = (i & 4) ? hi.z : lo.z;
  }
  static const uint16_t kFaces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  g->indices = 36;
  g->index = static_cast<uint16_t*>(qcalloc(36 * 2 + 2));
  std::memcpy(g->index, kFaces, sizeof(kFaces));
  g->bursts = 1;
  g->burstCount[0] = 36;
  g->burstVperP[0] = 3;
  g->ComputeBounds();
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  QFile f(path.c_str(), QFile::WRITE);
  return m.ExportDOF(&f);
}

// An .anim file: chunks of four characters and a zero length, numbers
// little-endian, names as a 16-bit length and bytes. Two bones ("hip" at
// the origin and "knee" 1 m up, each 0.5 m long, the knee on track 0), a
// skin of eight vertices on the knee, and two sequences (0.5 s and 2 s).
inline std::string AnimFile() {
  std::string b;
  auto chunk = [&](const char* id) {
    b.append(id, 4);
    b.append(4, '\0');
  };
  auto i32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto f32 = [&](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto name = [&](const char* n) {
    const uint16_t len = uint16_t(std::strlen(n));
    b.append(reinterpret_cast<const char*>(&len), 2);
    b.append(n, len);
  };
  auto moveUp = [&](float y) {
    for (int c = 0; c < 12; c++) f32(c % 5 == 0 ? 1.0f : 0.0f);
    f32(0), f32(y), f32(0), f32(1);
  };
  auto bone = [&](const char* n, const char* parent, int track, float y) {
    chunk("BONE"), name(n), name(parent), i32(track), moveUp(y), moveUp(y), f32(0.5f), chunk("BOEE");
  };
  chunk("BONS"), bone("hip", "NULL", -1, 0), bone("knee", "hip", 0, 1), chunk("BOES");
  chunk("SKIN"), i32(8);
  for (int v = 0; v < 8; v++) {
    chunk("WEVR"), f32(float(v)), f32(0), f32(0);
    chunk("DACH"), name("knee"), f32(1), chunk("DACE"), chunk("WEVE");
  }
  chunk("SKIE");
  chunk("ANIN");
  for (float duration : {0.5f, 2.0f}) {
    chunk("ANSQ"), name(duration < 1 ? "nod" : "wave"), f32(duration), chunk("ANTR"), i32(0);
    for (int k = 0; k < 2; k++) {
      chunk("ANKY"), f32(k ? duration : 0), f32(0), f32(0), f32(0);
      f32(0), f32(k ? 0.5f : 0), f32(0), f32(k ? 0.866f : 1), f32(0), f32(0), f32(0), chunk("ANKE");
    }
    chunk("ANTE"), chunk("ANSE");
  }
  chunk("ANIE");
  return b;
}

}  // namespace tracktest
