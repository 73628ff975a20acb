// Writes the seed models of the .dof fuzz target into fuzz/corpus/dgeode/
// with the test fixture builders. Not part of the build; run by hand after a
// change to the format handling:
//
//   g++ -std=c++20 -Ilibs/marl/models/tests fuzz/corpus/make_dgeode_seeds.cpp -o /tmp/make_dgeode_seeds
//   /tmp/make_dgeode_seeds fuzz/corpus
#include <filesystem>
#include <fstream>
#include <string>

#include "support/dofbytes.h"

using testdof::Bytes;

namespace {

// Builds one MAT0 chunk whose MSUB holds a nested MAT0, so a reader has to recurse into
// sub-materials.
Bytes Material() {
  Bytes body;
  body.Chunk("MHDR", Bytes().Str("Grass 01").Str("Standard"));
  Bytes col;
  // Four colours of four floats, the second with 0 as its last component, then a lone float: 17
  // floats in the chunk.
  for (int c = 0; c < 4; c++) col.Floats({0.5f, 0.5f, 0.5f, c == 1 ? 0.0f : 1.0f});
  col.F32(12);
  body.Chunk("MCOL", col);
  body.Chunk("MUVW", Bytes().Floats({0, 0, 1, 1, 0, 0, 0}));
  body.Chunk("MTRA", Bytes().F32(0).I32(0));
  body.Chunk("MCFL", Bytes().I32(0));
  body.Chunk("MTEX", Bytes().I32(1).Str("grass.tga"));
  // The nested material has just a header and its end tag, which stops the nesting after one
  // level.
  Bytes sub = Bytes().Chunk("MAT0", Bytes().Chunk("MHDR", Bytes().Str("s").Str("")).Tag("MEND"));
  body.Chunk("MSUB", Bytes().I32(1).Raw(sub));
  body.Tag("MEND");
  return Bytes().Chunk("MAT0", body);
}

// The per-vertex chunks all count 4, and the six indices stay within 0..3, giving triangles 0-1-2
// and 2-1-3. Change the counts and the data together: VERT needs 4 x 3 floats, TVER 4 x 2.
Bytes FullGeob() {
  Bytes g;
  g.Chunk("GHDR", Bytes().I32(0).I32(0).I32(0));
  g.Chunk("INDI", Bytes().I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3));
  g.Chunk("VERT", Bytes().I32(4).Floats({0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1}));
  g.Chunk("TVER", Bytes().I32(4).Floats({0, 0, 0, 1, 1, 0, -1, 1}));
  g.Chunk("NORM", Bytes().I32(4).Floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}));
  g.Chunk("VCOL", Bytes().I32(4).Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}));
  g.Chunk("BRST", Bytes().I32(2).I32(0).I32(9).I32(9).I32(9).I32(0).I32(1).I32(3).I32(3));
  g.Chunk("OVRT", Bytes().I32(4).Floats({0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1}));
  g.Tag("GEND");
  return Bytes().Chunk("GOB1", g);
}

}  // namespace

int main(int, char** argv) {
  std::string dir = std::string(argv[1]) + "/dgeode";
  std::filesystem::create_directories(dir);
  auto W = [&](const std::string& n, const Bytes& b) {
    // Binary mode keeps the bytes exact; the temporary stream closes at the end of the statement,
    // so the file is complete on return.
    std::ofstream(dir + "/" + n, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.b.data()), long(b.b.size()));
  };
  W("triangle.dof", testdof::File({testdof::Geob(testdof::TriangleGeobBody())}));
  W("notexcoords.dof", testdof::File({testdof::Geob(testdof::TriangleGeobBody(false))}));
  Bytes inner;
  // The leading counts must match the bodies appended after them: one material here, two geobs
  // below.
  inner.Chunk("MATS", Bytes().I32(1).Raw(Material()));
  inner.Chunk("GEOB", Bytes().I32(2).Raw(FullGeob()).Raw(testdof::Geob(testdof::TriangleGeobBody())));
  inner.Chunk("XTRA", Bytes().U32(1));
  inner.Tag("EDOF");
  Bytes full = Bytes().Chunk("DOF1", inner);
  W("full.dof", full);
  Bytes cut;
  // Integer division rounds down, so 100 bytes would leave 66. The kept bytes are unaltered and
  // the tail, with EDOF, is gone.
  cut.b.assign(full.b.begin(), full.b.begin() + long(full.b.size() * 2 / 3));
  W("full_cut.dof", cut);
  Bytes z;
  // After an empty material list come raw words in place of a tagged chunk: id 0, length 4, then
  // four zero bytes.
  z.Chunk("MATS", Bytes().I32(0)).U32(0).U32(4).U32(0);
  W("zeroid.dof", Bytes().Chunk("DOF1", z));
  // A material count far beyond the file: one cut-short material is read.
  Bytes shortMats;
  // The MATS body is the count alone; the same zero-id words follow it.
  shortMats.Chunk("MATS", Bytes().I32(65536)).U32(0).U32(4).U32(0);
  W("mats_short.dof", Bytes().Chunk("DOF1", shortMats));
  return 0;
}
