// The .dof model file: exact bytes written, arrays read back, and every
// repair the reader makes, with its report.
#include "ddofformat.h"
#include "support/dofbytes.h"
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qbytereader.h>
#include <tessel/qfile.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

using testdof::Bytes;
using testgeo::Fill;
using testgeo::Floats;
using testgeo::Vec;

namespace {

// Joins four bytes, lowest first, so 0C 00 00 00 gives 12. Each byte is widened before its shift,
// since a byte of 0x80 or more shifted by 24 would not fit a signed int. There is no bounds check:
// the caller must have four bytes from the offset on.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
std::string IdAt(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// vector, and a writer must have closed its file first, or buffered bytes may be missing here.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads bytes as a model named "t.dof" through a memory file.
bool Load(const Bytes& bytes, DGeode* model) {
  // QFile is given a writable pointer while the argument is const, hence the copy. It is declared
  // before the file so that it outlives it.
  std::vector<uint8_t> copy = bytes.b;
  QFile f("t.dof", copy.data(), int(copy.size()));
  return model->ImportDOF(&f);
}

// A piece with every array; its mapping needs no twins.
void FullGeob(DGeob* g, float shift) {
  // A unit square of four vertices, cut into two triangles by six indices. The x range is 0 to 1
  // until the shift moves it.
  Fill(g, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 2, 2, 1, 3});
  g->TranslateVertices(shift, 0, 0);
  g->tvertex = Floats({0, 0, 0, 1, 1, 0, 1, 1});
  g->normal = Floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  g->vcolor = Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  g->vertexOriginal = Floats({5, 0, 0, 5, 0, 1, 6, 0, 0, 6, 0, 1});
  g->paintFlags = 0x55;
  g->materialRef = 0;
  // Each burst draws one triangle: 3 indices times 3 floats is a count of 9, and the second burst
  // starts where the first ends. The start, material id and vertices per primitive of burst 0 are
  // left as Fill made them.
  g->bursts = 2;
  g->burstCount[0] = 9;
  g->burstStart[1] = 9;
  g->burstCount[1] = 9;
  g->burstMtlID[1] = 1;
  g->burstVperP[1] = 3;
}

class DGeodeDOF : public ::testing::Test {
 protected:
  // The alpha report is given once per run, so its state outlives a single test. Without the
  // reset, the result of the alpha test would depend on what ran before it.
  void SetUp() override { ddof::ResetAlphaReport(); }
  testkit::TempDir dir;
};

}  // namespace

TEST_F(DGeodeDOF, WriterLaysOutEveryChunkLengthAsTheFormatSays) {
  DGeode m("w.dof");
  FullGeob(m.AddGeob(), 0);
  std::string path = dir.file("w.dof");
  {
    // The inner scope closes the file before ReadAll opens it again.
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  std::vector<uint8_t> b = ReadAll(path);
  ASSERT_GT(b.size(), 16u);
  EXPECT_EQ(IdAt(b, 0), "DOF1");
  // A chunk's length leaves out its own id and length field, 8 bytes together. The closing EDOF is
  // inside DOF1 and is counted.
  EXPECT_EQ(U32At(b, 4), b.size() - 8);
  EXPECT_EQ(IdAt(b, b.size() - 4), "EDOF");
  EXPECT_EQ(IdAt(b, 8), "MATS");
  EXPECT_EQ(U32At(b, 12), 4u);  // the count alone
  // The GEOB chunk starts at 20: 8 bytes of DOF1 header, 8 of MATS header and 4 for the material
  // count.
  size_t at = 16 + 4;
  EXPECT_EQ(IdAt(b, at), "GEOB");
  // GEOB runs from the end of its own header up to the EDOF tag, which is a bare id of 4 bytes
  // without a length.
  EXPECT_EQ(U32At(b, at + 4), b.size() - 4 - (at + 8));
  EXPECT_EQ(U32At(b, at + 8), 1u);
  at += 12;
  EXPECT_EQ(IdAt(b, at), "GOB1");
  // With a single geob, GOB1 ends at the same byte as the GEOB around it, so the same end is used.
  EXPECT_EQ(U32At(b, at + 4), b.size() - 4 - (at + 8));
  at += 8;
  // Sub-chunks and their lengths: nv = 4, ni = 6, nb = 2.
  struct {
    const char* id;
    uint32_t len;
  } want[] = {{"GHDR", 12},         {"INDI", 4 + 2 * 6},  {"VERT", 4 + 12 * 4}, {"TVER", 4 + 8 * 4},
              {"NORM", 4 + 12 * 4}, {"VCOL", 4 + 12 * 4}, {"BRST", 4 + 16 * 2}, {"OVRT", 4 + 12 * 4}};
  // Moving on by the expected length checks order and packing as well: a gap, a padding byte or a
  // swapped chunk would put a wrong id at the next step. INDI, for example, takes 8 + 4 + 12 = 24
  // bytes, and BRST holds four 4-byte values for each burst.
  for (auto& w : want) {
    EXPECT_EQ(IdAt(b, at), w.id);
    EXPECT_EQ(U32At(b, at + 4), w.len) << w.id;
    at += 8 + w.len;
  }
  // GEND is a bare tag too, and EDOF follows it directly.
  EXPECT_EQ(IdAt(b, at), "GEND");
  EXPECT_EQ(at + 4, b.size() - 4);
  // BRST holds the four arrays one after the other.
  size_t brst = 8 + 12 + 12 + 8 + 8 + 12 + 8 + 16 + 8 + 52 + 8 + 36 + 8 + 52 + 8 + 52;
  // The sum is 308: 60 bytes up to the end of GHDR, then INDI 24, VERT 60, TVER 44, NORM 60 and
  // VCOL 60. From there the burst count is at +8, the starts at +12, the counts at +20, the
  // material ids at +28 and the vertices per primitive at +36, two values each.
  EXPECT_EQ(IdAt(b, brst), "BRST");
  EXPECT_EQ(U32At(b, brst + 12), 0u);  // start 0
  EXPECT_EQ(U32At(b, brst + 16), 9u);  // start 1
  EXPECT_EQ(U32At(b, brst + 20), 9u);  // count 0
  EXPECT_EQ(U32At(b, brst + 32), 1u);  // material id 1
  EXPECT_EQ(U32At(b, brst + 40), 3u);  // vertices per primitive 1
}

TEST_F(DGeodeDOF, WriteThenReadGivesTheSameArraysAndWritesTheSameBytesAgain) {
  DGeode m("rt.dof");
  FullGeob(m.AddGeob(), 0);
  FullGeob(m.AddGeob(), 3);
  m.geob[1]->flags = DGeob::FLAG_MARK1;  // flags read back as 0
  std::string p1 = dir.file("a.dof"), p2 = dir.file("b.dof");
  {
    QFile f(p1.c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  DGeode back("rt.dof");
  {
    QFile f(p1.c_str(), QFile::READ);
    ReportCapture rc;
    ASSERT_TRUE(back.ImportDOF(&f));
    // Arrays that are complete and agree with the vertex count need no repair, so reading them
    // reports nothing.
    EXPECT_EQ(rc.Total(), 0) << rc.All();
  }
  ASSERT_EQ(back.geobs, 2);
  for (int i = 0; i < 2; i++) {
    const DGeob *a = m.geob[i], *g = back.geob[i];
    EXPECT_EQ(g->flags, 0);
    // The owner is the model that was read into, not the one that was written.
    EXPECT_EQ(g->geode, &back);
    EXPECT_EQ(g->vertices, a->vertices);
    EXPECT_EQ(g->indices, a->indices);
    EXPECT_EQ(std::vector<uint16_t>(g->index, g->index + 6), std::vector<uint16_t>(a->index, a->index + 6));
    EXPECT_EQ(Vec(g->vertex, 12), Vec(a->vertex, 12));
    EXPECT_EQ(Vec(g->tvertex, 8), Vec(a->tvertex, 8));
    EXPECT_EQ(Vec(g->normal, 12), Vec(a->normal, 12));
    EXPECT_EQ(Vec(g->vcolor, 12), Vec(a->vcolor, 12));
    EXPECT_EQ(Vec(g->vertexOriginal, 12), Vec(a->vertexOriginal, 12));
    EXPECT_EQ(g->paintFlags, 0x55);
    EXPECT_EQ(g->bursts, 2);
    EXPECT_EQ(g->burstMtlID[1], 1);
    // FullGeob sets no tangents and the file has no chunk for them, so they must have been made
    // while reading.
    EXPECT_TRUE(g->HasTangents());
  }
  // The box and centre are not stored either. They follow from the vertices: x runs from 3 to 4,
  // so the minimum is 3 and the centre 3.5.
  EXPECT_EQ(back.geob[1]->box.min.x, 3);
  EXPECT_EQ(back.geob[1]->center.x, 3.5f);
  // The mark was lost in reading, so it is cleared in the source too before the two models are
  // compared as bytes.
  m.geob[1]->flags = 0;
  {
    QFile f(p2.c_str(), QFile::WRITE);
    ASSERT_TRUE(back.ExportDOF(&f));
  }
  std::string p0 = dir.file("c.dof");
  {
    QFile f(p0.c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  // The first file can't serve here, because it was written while the mark was still set. Both
  // files compared are written after the flags agree.
  EXPECT_EQ(ReadAll(p2), ReadAll(p0));
}

TEST_F(DGeodeDOF, WriterRefusesAMemoryFile) {
  DGeode m("m");
  FullGeob(m.AddGeob(), 0);
  char buf[16];
  QFile f("mem", buf, sizeof buf);
  EXPECT_FALSE(m.ExportDOF(&f));
}

TEST_F(DGeodeDOF, MissingTexcoordsAndShortNormalsAreFilledWithOneReportEach) {
  Bytes body;
  // The first header field is not zero on purpose: the geob's flags must still come out as 0.
  body.Chunk("GHDR", Bytes().I32(7).I32(0).I32(0));
  body.Chunk("INDI", Bytes().I32(3).U16(0).U16(1).U16(2));
  Bytes vert;
  // Twelve vertices are followed by ten normals and no TVER chunk, so one array has to be made up
  // and another extended.
  vert.I32(12);
  for (int i = 0; i < 12; i++) vert.Floats({float(i), 0, float(i % 2)});
  body.Chunk("VERT", vert);
  Bytes norm;
  norm.I32(10);
  for (int i = 0; i < 10; i++) norm.Floats({0, 1, 0});
  body.Chunk("NORM", norm);
  body.Chunk("BRST", Bytes().I32(1).I32(0).I32(9).I32(0).I32(3));
  body.Tag("GEND");
  DGeode m("t.dof");
  ReportCapture rc;
  ASSERT_TRUE(Load(testdof::File({testdof::Geob(body)}), &m));
  DGeob* g = m.geob[0];
  EXPECT_EQ(g->flags, 0);
  ASSERT_NE(g->tvertex, nullptr);
  // Two floats for each of the 12 vertices, all zero.
  for (int i = 0; i < 24; i++) EXPECT_EQ(g->tvertex[i], 0);
  EXPECT_EQ(rc.Count("Geode t.dof has geobs without texcoords; generating fake values"), 1);
  EXPECT_EQ(rc.Count("Geode t.dof doesn't have enough normals (10, need 12)"), 1);
  // Normal 9, the last one in the file, starts at float 27 and is kept. Normals 10 and 11 fill
  // floats 30 to 35 with zeros.
  EXPECT_EQ(Vec(&g->normal[27], 3), std::vector<float>({0, 1, 0}));
  EXPECT_EQ(Vec(&g->normal[30], 6), std::vector<float>({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rc.Total(), 2) << rc.All();
}

TEST_F(DGeodeDOF, BadIndicesAreReportedAndBecomeZero) {
  Bytes body;
  body.Chunk("GHDR", Bytes().I32(0).I32(0).I32(0));
  // With three vertices the valid indices are 0 to 2, so 3 is the smallest bad one and checks the
  // edge of the range.
  body.Chunk("INDI", Bytes().I32(3).U16(0).U16(3).U16(2));
  body.Chunk("VERT", Bytes().I32(3).Floats({0, 0, 0, 0, 0, 1, 1, 0, 0}));
  body.Chunk("TVER", Bytes().I32(3).Floats({0, 0, 0, 1, 1, 0}));
  body.Chunk("BRST", Bytes().I32(1).I32(0).I32(9).I32(0).I32(3));
  body.Tag("GEND");
  DGeode m("t.dof");
  ReportCapture rc;
  ASSERT_TRUE(Load(testdof::File({testdof::Geob(body)}), &m));
  EXPECT_EQ(m.geob[0]->index[1], 0);
  EXPECT_TRUE(rc.Warned("Geode t.dof has bad indices in geob (index[1]=3>3 vertices."));
  // There is no NORM chunk in this geob, and the single report shows that its absence is accepted
  // silently, unlike missing texture coordinates.
  EXPECT_EQ(rc.Total(), 1) << rc.All();
}

TEST_F(DGeodeDOF, GeobCountAboveTheCapReadsTwoHundredAndSkipsTheRest) {
  std::vector<Bytes> geobs(250, testdof::Geob(testdof::TriangleGeobBody()));
  Bytes gs;
  gs.I32(250);
  for (auto& g : geobs) gs.Raw(g);
  Bytes inner;
  inner.Chunk("MATS", Bytes().I32(0)).Chunk("GEOB", gs).Tag("EDOF");
  DGeode m("t.dof");
  ReportCapture rc;
  ASSERT_TRUE(Load(Bytes().Chunk("DOF1", inner), &m));
  EXPECT_EQ(m.geobs, 200);
  EXPECT_EQ(rc.Count("Geode contains 250 geobs but max=200"), 1);
  // Once 200 geobs are read, the model's own chunk loop goes on at the 201st GOB1. That id means
  // nothing at this level, so the remaining 50 are skipped one by one, which with the cap report
  // makes 51.
  EXPECT_EQ(rc.Count("Skipping unknown geode chunk 'GOB1' of length 0x"), 50);
  EXPECT_EQ(rc.Total(), 51);
}

TEST_F(DGeodeDOF, UnknownChunksAreSkippedAndAZeroIdEndsTheFileWithWhatWasRead) {
  Bytes body = testdof::TriangleGeobBody();
  Bytes withExtra;
  withExtra.Chunk("GHDR", Bytes().I32(0).I32(0).I32(0));
  withExtra.Chunk("XTRA", Bytes().U32(1).U32(2));
  // The first 20 bytes of the body are its GHDR chunk, an 8-byte header and three ints. The copy
  // leaves them out because a GHDR was already written, which puts XTRA between the header and the
  // geometry.
  withExtra.b.insert(withExtra.b.end(), body.b.begin() + 20, body.b.end());
  Bytes inner;
  inner.Chunk("MATS", Bytes().I32(0));
  inner.Chunk("NEWS", Bytes().U32(9));
  inner.Chunk("GEOB", Bytes().I32(1).Raw(testdof::Geob(withExtra)));
  // A second GEOB chunk adds to the geobs already read instead of replacing them.
  inner.Chunk("GEOB", Bytes().I32(1).Raw(testdof::Geob(body)));
  inner.U32(0).U32(8).U32(0).U32(0);  // zero id: an old exporter's leftovers
  inner.Chunk("GEOB", Bytes().I32(1).Raw(testdof::Geob(body)));
  inner.Tag("EDOF");
  DGeode m("t.dof");
  ReportCapture rc;
  ASSERT_TRUE(Load(Bytes().Chunk("DOF1", inner), &m));
  // Two geobs, not three: the GEOB after the zero id is never read, yet the import still succeeds.
  EXPECT_EQ(m.geobs, 2);
  EXPECT_EQ(m.geob[0]->vertices, 3);
  EXPECT_TRUE(rc.Warned("Skipping unknown geode chunk 'NEWS' of length 0x4 (in t.dof)"));
  EXPECT_TRUE(rc.Warned("Skipping unknown geob chunk 'XTRA' of length 0x8 (geode t.dof)"));
  EXPECT_TRUE(rc.Warned("Empty chunk id in geode 't.dof'; probably an old ZModeler buggy export"));
  EXPECT_EQ(rc.Total(), 3) << rc.All();
}

TEST_F(DGeodeDOF, CountsThatDisagreeWithTheVerticesNeverMisreadTheNextChunk) {
  // TVER with 5 pairs for 3 vertices, OVRT with 2 positions: each is fitted
  // or dropped, and the NORM after them is still read as NORM.
  Bytes body;
  body.Chunk("GHDR", Bytes().I32(0).I32(0).I32(0));
  body.Chunk("INDI", Bytes().I32(3).U16(0).U16(1).U16(2));
  body.Chunk("VERT", Bytes().I32(3).Floats({0, 0, 0, 0, 0, 1, 1, 0, 0}));
  // The reader keeps three pairs and must step over the other two. If it stopped after the third,
  // the 16 bytes of nines would be taken for the next chunk's header.
  body.Chunk("TVER", Bytes().I32(5).Floats({0, 0, 0, 1, 1, 0, 9, 9, 9, 9}));
  body.Chunk("OVRT", Bytes().I32(2).Floats({1, 1, 1, 2, 2, 2}));
  body.Chunk("NORM", Bytes().I32(4).Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 7, 7, 7}));
  body.Chunk("BRST", Bytes().I32(1).I32(0).I32(9).I32(0).I32(3));
  body.Tag("GEND");
  DGeode m("t.dof");
  ReportCapture rc;
  ASSERT_TRUE(Load(testdof::File({testdof::Geob(body)}), &m));
  DGeob* g = m.geob[0];
  EXPECT_EQ(Vec(g->tvertex, 6), std::vector<float>({0, 0, 0, 1, 1, 0}));
  // Too few original positions can't be matched to the vertices, so the array is dropped instead
  // of padded.
  EXPECT_EQ(g->vertexOriginal, nullptr);
  EXPECT_EQ(Vec(g->normal, 9), std::vector<float>({0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(g->bursts, 1);
  EXPECT_TRUE(rc.Warned("Geode t.dof has 5 texture coordinates for 3 vertices"));
  EXPECT_TRUE(rc.Warned("Geode t.dof has 2 untransformed vertices for 3 vertices; dropping them"));
  // The fourth normal is ignored without a report, so the total stays at the two reports above.
  EXPECT_EQ(rc.Total(), 2) << rc.All();
}

TEST_F(DGeodeDOF, BurstsAreCappedAndKeptInsideTheIndexList) {
  Bytes body;
  body.Chunk("GHDR", Bytes().I32(0).I32(0).I32(0));
  body.Chunk("INDI", Bytes().I32(3).U16(0).U16(1).U16(2));
  body.Chunk("VERT", Bytes().I32(3).Floats({0, 0, 0, 0, 0, 1, 1, 0, 0}));
  body.Chunk("TVER", Bytes().I32(3).Floats({0, 0, 0, 1, 1, 0}));
  Bytes brst;
  const int nb = 150;
  brst.I32(nb);
  // Starts and counts are in floats, and three indices allow 9 of them. Burst 0 asks for 900 and
  // is cut to 9; burst 1 starts at 300, far outside.
  for (int i = 0; i < nb; i++) brst.I32(i == 1 ? 300 : 0);  // starts
  for (int i = 0; i < nb; i++) brst.I32(i == 0 ? 900 : 9);  // counts
  for (int i = 0; i < nb; i++) brst.I32(0);
  for (int i = 0; i < nb; i++) brst.I32(3);
  body.Chunk("BRST", brst);
  body.Tag("GEND");
  DGeode m("t.dof");
  ReportCapture rc;
  ASSERT_TRUE(Load(testdof::File({testdof::Geob(body)}), &m));
  DGeob* g = m.geob[0];
  EXPECT_EQ(g->bursts, 100);
  EXPECT_EQ(g->burstCount[0], 9);  // cut to the three indices
  EXPECT_EQ(g->burstCount[1], 0);  // starts beyond them: dropped
  // A dropped burst keeps its place as an empty one, so the bursts after it keep their numbers.
  EXPECT_EQ(g->burstStart[1], 0);
  // The file's arrays are 150 long each, so the reader must skip 50 values after the 100 it keeps
  // of each. Reading 400 values in a row would fetch this one from the material ids and give 0.
  EXPECT_EQ(g->burstVperP[99], 3);
  EXPECT_TRUE(rc.Warned("Geode t.dof has a geob with 150 bursts but max=100"));
  EXPECT_TRUE(rc.Warned("Geode t.dof has burst 0 beyond its 3 indices; cut"));
  EXPECT_TRUE(rc.Warned("Geode t.dof has burst 1 outside its 3 indices; dropped"));
}

TEST_F(DGeodeDOF, RefusedAndTruncatedFiles) {
  DGeode m("t.dof");
  ReportCapture rc;
  // A wrong first id is refused without any report.
  EXPECT_FALSE(Load(Bytes().Tag("DOF2").U32(0), &m));
  EXPECT_EQ(rc.Total(), 0);
  // GOB0 fails the model.
  EXPECT_FALSE(Load(testdof::File({Bytes().Chunk("GOB0", testdof::TriangleGeobBody())}), &m));
  EXPECT_EQ(m.geobs, 0);
  // A file cut in the middle of its second geob keeps what was read.
  Bytes whole =
      testdof::File({testdof::Geob(testdof::TriangleGeobBody()), testdof::Geob(testdof::TriangleGeobBody())});
  // The cuts fall in the later geometry, near the start, and one byte after the DOF1 header.
  // Running out of data is not a failure: the import returns true with what it has.
  for (size_t cut : {whole.b.size() - 30, whole.b.size() - 70, size_t(40), size_t(9)}) {
    Bytes part;
    part.b.assign(whole.b.begin(), whole.b.begin() + long(cut));
    DGeode t("t.dof");
    EXPECT_TRUE(Load(part, &t)) << cut;
    // Whatever survives a cut must be usable, so no index may name a vertex that was lost with the
    // rest.
    for (int i = 0; i < t.geobs; i++) EXPECT_TRUE(t.geob[i]->CheckIndices());
  }
  // Counts far beyond the file's bytes read only what is there.
  Bytes body;
  // The count claims over two billion indices with one present, so the bytes left have to bound
  // it. The negative vertex count below is taken as none.
  body.Chunk("INDI", Bytes().I32(0x7FFFFFFF).U16(0));
  body.Chunk("VERT", Bytes().I32(-5));
  DGeode big("t.dof");
  EXPECT_TRUE(Load(testdof::File({testdof::Geob(body)}), &big));
  EXPECT_EQ(big.geob[0]->vertices, 0);
}

TEST_F(DGeodeDOF, MaterialAlphaZeroIsRepairedAndReportedOncePerRun) {
  auto mat = [](float alpha) {
    Bytes body;
    body.Chunk("MHDR", Bytes().Str("Grass 01").Str("Standard"));
    Bytes col;
    // Four colours of four floats, followed by one more float at position 16. The alpha under test
    // belongs to colour 1 and lands at position 7; the others are 0.7.
    for (int c = 0; c < 4; c++) col.Floats({0.5f, 0.5f, 0.5f, c == 1 ? alpha : 0.7f});
    col.F32(12);
    body.Chunk("MCOL", col);
    body.Chunk("MTRA", Bytes().F32(0.25f).I32(1));
    body.Chunk("MCFL", Bytes().I32(1));
    body.Chunk("MTEX", Bytes().I32(2).Str("Road.BMP").Str("x.tga"));
    body.Chunk("MODD", Bytes().U32(5));
    body.Chunk("MSUB", Bytes().I32(0));
    body.Tag("MEND");
    return Bytes().Chunk("MAT0", body);
  };
  ReportCapture rc;
  for (int file = 0; file < 2; file++) {
    Bytes b = mat(0);
    QByteReader r(b.b.data(), b.b.size());
    DDofMaterial m;
    ddof::ReadMaterial(r, &m, file == 0 ? "a.dof" : "b.dof");
    // One zero alpha is enough to change the others too: this one and position 15 were 0.7 in the
    // file and also become 1.
    EXPECT_EQ(m.color[3], 1);
    EXPECT_EQ(m.color[7], 1);
    EXPECT_EQ(m.color[15], 1);
    EXPECT_EQ(m.color[16], 12);
    EXPECT_STREQ(m.name.cstr(), "Grass 01");
    EXPECT_EQ(m.transparencyType, 1);
    EXPECT_EQ(m.creationFlags, 1);
    // Texture names are put in lower case here, while the material name keeps its case and its
    // space.
    EXPECT_EQ(m.textures, std::vector<std::string>({"road.bmp", "x.tga"}));
    // Nothing is left over, so the unknown MODD chunk was stepped over by its length.
    EXPECT_EQ(r.Left(), 0u);
  }
  EXPECT_EQ(rc.Count("DOF 'a.dof' contains alpha=0 for certain colors, which may make objects transparent!"),
            1);
  EXPECT_EQ(rc.Count("This warning will only be issued once."), 1);
  EXPECT_EQ(rc.Count("b.dof"), 0);
  // An unknown chunk inside a material is a debug message, not a warning, and it comes for each of
  // the two files, unlike the alpha report.
  ASSERT_EQ(rc.Debug().size(), 2u);
  EXPECT_EQ(rc.Debug()[0], "Unknown chunk 'MODD'\n");
  // A material with every alpha set keeps its colours.
  Bytes ok = mat(0.3f);
  QByteReader r(ok.b.data(), ok.b.size());
  DDofMaterial m;
  ddof::ReadMaterial(r, &m, "c.dof");
  EXPECT_EQ(m.color[7], 0.3f);
  // And writes back to the same bytes.
  std::vector<uint8_t> out;
  ASSERT_TRUE(ddof::WriteMaterial(&out, m));
  QByteReader r2(out.data(), out.size());
  DDofMaterial m2;
  ddof::ReadMaterial(r2, &m2, "c.dof");
  std::vector<uint8_t> out2;
  ASSERT_TRUE(ddof::WriteMaterial(&out2, m2));
  // Two written forms are compared, not the input: its texture name Road.BMP is already in lower
  // case after the first read.
  EXPECT_EQ(out, out2);
  EXPECT_EQ(U32At(out, 4), out.size() - 8);
}

TEST_F(DGeodeDOF, SubMaterialsNestOnlySoDeepAndCountsAreCapped) {
  // Each level holds one sub-material: 20 levels deep.
  Bytes inner;
  inner.Tag("MEND");
  Bytes m = Bytes().Chunk("MAT0", inner);
  // The nest is built from the inside out: each turn wraps the material so far in a new parent,
  // giving 21 materials in all.
  for (int i = 0; i < 20; i++) {
    Bytes body;
    body.Chunk("MSUB", Bytes().I32(1).Raw(m));
    body.Tag("MEND");
    m = Bytes().Chunk("MAT0", body);
  }
  ReportCapture rc;
  QByteReader r(m.b.data(), m.b.size());
  DDofMaterial mat;
  ddof::ReadMaterial(r, &mat, "deep.dof");
  int depth = 0;
  for (const DDofMaterial* p = &mat; !p->subs.empty(); p = &p->subs[0]) depth++;
  EXPECT_EQ(depth, ddof::MAX_NESTING);
  EXPECT_TRUE(rc.Warned("DOF 'deep.dof' nests sub-materials deeper than 8; skipping them"));
  // The levels that are too deep are skipped by chunk length, so the reader still ends exactly at
  // the end of the data.
  EXPECT_EQ(r.Left(), 0u);

  Bytes subs;
  subs.I32(700);
  for (int i = 0; i < 700; i++) subs.Chunk("MAT0", Bytes().Tag("MEND"));
  Bytes wide = Bytes().Chunk("MAT0", Bytes().Chunk("MSUB", subs).Tag("MEND"));
  QByteReader r2(wide.b.data(), wide.b.size());
  DDofMaterial w;
  ddof::ReadMaterial(r2, &w, "wide.dof");
  EXPECT_EQ(w.subs.size(), 610u);
  EXPECT_TRUE(rc.Warned("DOF 'wide.dof' material has 700 sub-materials but max=610"));
  // The 90 sub-materials above the cap are passed over as well, and none of their bytes stay
  // behind for the next read.
  EXPECT_EQ(r2.Left(), 0u);
}

TEST_F(DGeodeDOF, GeobChunkReadsAndWritesAlone) {
  // A geob without a model can be written and read: the null owner is accepted on both sides.
  DGeob g(nullptr);
  FullGeob(&g, 1);
  std::string path = dir.file("g.bin");
  {
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(g.ExportDOF(&f));
    f.Write("tail", 4);
  }
  DGeob back(nullptr);
  QFile f(path.c_str(), QFile::READ);
  ASSERT_TRUE(back.ImportDOF(&f));
  EXPECT_EQ(Vec(back.vertex, 12), Vec(g.vertex, 12));
  // The file is left right after the chunk.
  char tail[4];
  // Reading must not run past the chunk, since in a model file the next geob follows directly.
  EXPECT_EQ(f.Read(tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "tail");
}

TEST_F(DGeodeDOF, MaterialsWriteAndReadBackWithCleanedNames) {
  DGeode m("mats.dof");
  FullGeob(m.AddGeob(), 0);
  DMaterial* a = new DMaterial();
  a->name = "Road Surface.01";
  a->className = "Standard";
  a->SetDiffuse(0.1f, 0.2f, 0.3f, 0.4f);
  a->shininess = 32;
  a->transparency = 0.5f;
  a->transparencyType = 1;
  a->createFlags = 1;
  a->uv[DMaterial::UV_U_TILING] = 4;
  DMaterial* b = new DMaterial();
  b->name = "multi";
  b->AddSubMaterial(new DMaterial());
  b->AddSubMaterial(new DMaterial());
  m.material[0] = a;
  m.material[1] = b;
  // The array was filled by hand, so the count has to be set by hand as well.
  m.materials = 2;
  std::string path = dir.file("mats.dof");
  {
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  DGeode back("mats.dof");
  // The capture has to exist before the import, because the debug message checked further down is
  // given during it.
  ReportCapture rc;
  QFile f(path.c_str(), QFile::READ);
  ASSERT_TRUE(back.ImportDOF(&f));
  ASSERT_EQ(back.materials, 2);
  const DMaterial* ra = back.material[0];
  // The name is put in lower case, its space becomes an underscore and everything from the dot is
  // cut. The chunk reader itself leaves names alone, so this happens when the DMaterial is made.
  EXPECT_STREQ(ra->GetName(), "road_surface");
  EXPECT_STREQ(ra->className.cstr(), "Standard");
  EXPECT_EQ(ra->diffuse[2], 0.3f);
  EXPECT_EQ(ra->shininess, 32);
  EXPECT_EQ(ra->transparencyType, 1);
  EXPECT_TRUE(ra->IsTransparent());
  EXPECT_EQ(ra->createFlags, 1u);
  EXPECT_EQ(ra->uv[DMaterial::UV_U_TILING], 4);
  // Without texture but with sub-materials a material is a "multisub".
  EXPECT_STREQ(back.material[1]->GetName(), "multisub");
  EXPECT_EQ(back.material[1]->GetSubMaterialCount(), 2);
  EXPECT_EQ(back.FindMaterial("multisub"), back.material[1]);
  EXPECT_EQ(back.FindMaterialIndex("multisub"), 1);
  // An unknown name gives index 0, the same as the first material. FindMaterial is the one that
  // tells them apart, by returning null.
  EXPECT_EQ(back.FindMaterialIndex("nothing"), 0);
  EXPECT_EQ(back.FindMaterial("nothing"), nullptr);
  // Burst 1 names sub-material 1 of the geob's material 0: none there, so
  // the material itself.
  EXPECT_EQ(back.geob[0]->GetMaterial(1), ra);
  back.geob[0]->materialRef = 1;
  // Numbers outside the geob's two bursts still give a material: -5 leads to the first
  // sub-material and 9 to the last.
  EXPECT_EQ(back.geob[0]->GetMaterial(-5), back.material[1]->GetSubMaterial(0));
  EXPECT_EQ(back.geob[0]->GetMaterial(9), back.material[1]->GetSubMaterial(1));
  // The message names the path of the opened file, not the model's own name.
  EXPECT_NE(std::find(rc.Debug().begin(), rc.Debug().end(),
                      std::string("No shader found for material 'road_surface' in '") + path +
                          "' (default '<no texture>')\n"),
            rc.Debug().end());
  // A clone holds copies of the materials.
  std::unique_ptr<DGeode> c(back.Clone());
  ASSERT_EQ(c->materials, 2);
  EXPECT_NE(c->material[0], back.material[0]);
  EXPECT_STREQ(c->material[0]->GetName(), "road_surface");
}
