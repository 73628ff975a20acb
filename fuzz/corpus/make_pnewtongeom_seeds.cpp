// Writes the seed cache files of the tree-collision fuzz target into
// fuzz/corpus/pnewtongeom/: small trees through the physics layer's stream
// behind the NTRE header, and headers that stop early. Not part of the
// build; run by hand after a change to the stream:
//
//   g++ -std=c++20 -Iplatform/physics/include fuzz/corpus/make_pnewtongeom_seeds.cpp \
//     build/platform/physics/libplatform_physics.a $(pkg-config --libs bullet) -o /tmp/make_pnewtongeom_seeds
//   /tmp/make_pnewtongeom_seeds fuzz/corpus
#include <platform/physics.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Append(void* context, const void* data, size_t size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), size);
  return true;
}

std::string Header(int32_t major, int32_t minor) {
  std::string s = "NTRE";
  for (int32_t v : {major, minor})
    for (int k = 0; k < 4; k++) s += char(uint32_t(v) >> (8 * k));
  return s + "DATA";
}

// A terrain of n x n quads with attributes by cell.
std::string Terrain(int n, bool optimise) {
  platform::PhysShape* t = platform::PhysShapeTree();
  platform::PhysShapeTreeBegin(t);
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      auto h = [](int a, int b) { return 0.2f * std::sin(float(a)) * std::cos(float(b)); };
      const float fx = float(x - n / 2), fz = float(z - n / 2);
      const float quad[12] = {fx,     h(x, z),         fz,     fx,     h(x, z + 1), fz + 1,
                              fx + 1, h(x + 1, z + 1), fz + 1, fx + 1, h(x + 1, z), fz};
      platform::PhysShapeTreeAddFace(t, 4, quad, 12, uint32_t(x + z * n));
    }
  platform::PhysShapeTreeEnd(t, optimise);
  std::string s = Header(2, 26);
  platform::PhysShapeTreeSerialize(t, Append, &s);
  platform::PhysShapeRelease(t);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::path(argc > 1 ? argv[1] : "fuzz/corpus") / "pnewtongeom";
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  write("empty_tree.bin", Terrain(0, true));
  write("one_quad.bin", Terrain(1, false));
  write("terrain_4.bin", Terrain(4, true));
  write("terrain_6_raw.bin", Terrain(6, false));
  write("header_only.bin", Header(2, 26));
  write("old_version.bin", Header(2, 25));
  return 0;
}
