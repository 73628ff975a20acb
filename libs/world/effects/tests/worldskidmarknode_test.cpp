// Skid marks without a display: set-up from the settings, the strip tables
// as wheels feed them (first and second point, the short-move cut, MoveHead,
// EndStrip, a full strip going on in the next, reuse of the oldest strip,
// TakeStrip), skids.bin written, read and refused, and wheels adding points
// on another thread while the main thread moves heads.
#include "support/worldfixture.h"

#include <marl/dshader.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test starts with a fresh scene but no node, so a test calls Make or MakeOn before it
// touches node. Report capture starts before the scene is made, so messages from the scene's
// set-up are caught too.
class WorldSkidmarkNodeTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    reports = std::make_unique<ReportCapture>();
    scene = MakeScene();
  }
  void TearDown() override {
    // The node was built with a plain pointer to the scene, so it goes first. The capture goes
    // last, to outlive whatever the two destructors report.
    node.reset();
    scene.reset();
    reports.reset();
    WorldTest::TearDown();
  }
  // A node set up from the "fx" keys.
  WorldSkidmarkNode* Make(const std::string& keys) {
    // The relative name m.ini relies on this object making its directory the current one.
    // Directory and QInfo both end with Make, so Create must take everything it needs from the
    // settings before it returns.
    testkit::TempDir dir(true);
    testkit::WriteFile("m.ini", "fx\n{\n" + keys + "}\n");
    QInfo info("m.ini");
    // When a test calls Make again, the new node is constructed before the assignment deletes the
    // old one, so both exist in the scene for a moment.
    node = std::make_unique<WorldSkidmarkNode>(scene.get(), "skidmark");
    node->Create(&info, "fx", "data/renderer/shaders");
    return node.get();
  }
  WorldSkidmarkNode* MakeOn(int points) {
    return Make("skid_mark_enable=1\nskid_mark_buffer=" + std::to_string(points) + "\n");
  }

  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<WorldSkidmarkNode> node;
};

// Bytes of a skids.bin with 100 strips of the points per strip, the given
// counts (the rest 0) and cross-sections numbered from 1.
std::vector<uint8_t> Fixture(int32_t points, const std::vector<int32_t>& counts, int32_t strips = 100) {
  // Layout in bytes: 16 of header words, 1200 of last points, 400 of zero words, 400 of counts
  // from offset 1616, 100 active flags, then the cross-sections from 2116, each 7 floats or 28
  // bytes.
  std::vector<uint8_t> b;
  auto put32 = [&b](uint32_t v) {
    // Low byte first, whatever the byte order of the machine running the test.
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto putF = [&put32](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(u);
  };
  // Only this header word follows the strips argument; the tables below keep 100 entries, so a
  // value of 99 spoils nothing but the header.
  put32(uint32_t(strips));
  for (int i = 0; i < 3; i++) put32(uint32_t(points));
  for (int i = 0; i < 100; i++) {
    // Every strip gets its own last point, (i, 0.5, -i), so a table read at the wrong offset shows
    // up: strip 2 must give (2, 0.5, -2).
    putF(float(i));
    putF(0.5f);
    putF(-float(i));
  }
  for (int i = 0; i < 100; i++) put32(0);
  for (int i = 0; i < 100; i++) put32(uint32_t(i < int(counts.size()) ? counts[i] : 0));
  for (int i = 0; i < 100; i++) b.push_back(i == 0 ? 1 : 0);
  // The numbering runs on across strips, so a section's values tell where in the file it was read
  // from.
  float next = 1;
  for (int i = 0; i < 100; i++) {
    // Counts past the buffer are written short: the reader must refuse
    // them before it reads the cross-sections.
    const int c = std::min(i < int(counts.size()) ? counts[i] : 0, 64);
    // A negative count writes no sections, and the cap of 64 also keeps c * 7 from overflowing for
    // 0x7FFFFFFF.
    for (int k = 0; k < c * 7; k++) putF(next++);
  }
  return b;
}

}  // namespace

TEST_F(WorldSkidmarkNodeTest, SettingsDecideBuffersAndSaving) {
  struct Case {
    const char* keys;
    int points;
    uint32_t ownFlags;
  } cases[] = {
      {"", 0, 0},
      {"skid_mark_buffer=50\n", 0, 0},  // enable 0: off
      {"skid_mark_enable=1\nskid_mark_buffer=50\n", 50, 0},
      {"skid_mark_enable=1\nskid_mark_buffer=50\nskid_mark_save=0\n", 50, WorldSkidmarkNode::NO_SAVE},
      {"skid_mark_enable=1\nskid_mark_buffer=-5\n", 0, 0},
      {"skid_mark_enable=1\nskid_mark_buffer=2000000000\n", WorldSkidmarkNode::MAX_POINTS_PER_STRIP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Make(c.keys);
    EXPECT_EQ(node->GetPointsPerStrip(), c.points);
    EXPECT_EQ(node->GetOwnFlags(), c.ownFlags);
    EXPECT_NE(node->GetShader(), nullptr);
    // The expected sort key comes from a fresh shader given the same offset of 600, so the test
    // does not depend on how keys are encoded.
    DShader reference;
    EXPECT_EQ(node->GetShader()->sortKey, reference.SetSortOffset(600));
    EXPECT_STREQ(node->GetShader()->GetName(), "skidmark");
    EXPECT_EQ(node->GetFreeListFront(), 0);
  }
  // The capture spans all the cases, so both messages can be looked for after the loop, although
  // their nodes have been replaced.
  EXPECT_NE(reports->All().find("skid_mark_buffer is 2000000000, max is 20000; clamping"), std::string::npos);
  EXPECT_NE(reports->All().find("skid_mark_buffer is -5; using 0"), std::string::npos);
}

TEST_F(WorldSkidmarkNodeTest, DisabledNodeAddsNothingAndSavesNothing) {
  Make("");
  // A node without buffers answers with strip 0, not -1, and its count stays 0.
  const int s = node->AddPoint(-1, DVector3(0, 0, 0), 1, 0.2f);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(node->GetCount(s), 0);
  testkit::TempDir dir(true);
  // With no points per strip, saving counts as success without a file. This differs from
  // skid_mark_save=0, where Save returns false.
  EXPECT_TRUE(node->Save(dir.path().string().c_str()));
  EXPECT_FALSE(std::filesystem::exists("skids.bin"));
}

TEST_F(WorldSkidmarkNodeTest, FirstPointStoresSecondFillsTheCrossSection) {
  MakeOn(10);
  int s = node->AddPoint(-1, DVector3(1, 0, 2), 0.8f, 0.4f);
  EXPECT_EQ(s, 0);
  EXPECT_TRUE(node->IsActive(s));
  EXPECT_EQ(node->GetCount(s), 1);
  EXPECT_EQ(node->GetLastPoint(s), DVector3(1, 0, 2));
  // Closer than sqrt(0.05): dropped.
  EXPECT_EQ(node->AddPoint(s, DVector3(1, 0, 2.2f), 0.8f, 0.4f), s);
  // The move was 0.2, and 0.2 squared is 0.04, below the limit of 0.05.
  EXPECT_EQ(node->GetCount(s), 1);
  // An intensity not above 0 changes nothing.
  node->AddPoint(s, DVector3(1, 0, 5), 0, 0.4f);
  EXPECT_EQ(node->GetCount(s), 1);
  // Moving along +z by 1: side = (-dz, 0, dx) scaled to 0.2 = (-0.2, 0, 0).
  node->AddPoint(s, DVector3(1, 0.1f, 3), 0.8f, 0.4f);
  EXPECT_EQ(node->GetCount(s), 2);
  const float* c = node->GetPoint(s, 0);
  ASSERT_NE(c, nullptr);
  // Left edge, right edge, intensity. The edges lie at the new point, x = 1 - 0.2 and 1 + 0.2,
  // half the width of 0.4 to each side. The rise of 0.1 in y does not shorten the side vector.
  const float want[7] = {0.8f, 0.1f, 3, 1.2f, 0.1f, 3, 0.8f};
  for (int i = 0; i < 7; i++) EXPECT_FLOAT_EQ(c[i], want[i]) << i;
  EXPECT_EQ(node->GetLastPoint(s), DVector3(1, 0.1f, 3));
}

TEST_F(WorldSkidmarkNodeTest, MoveHeadMovesTheNewestSectionNotTheCallersPoint) {
  MakeOn(10);
  int s = node->AddPoint(-1, DVector3(0, 0, 0), 1, 1);
  // One position: nothing to move.
  DVector3 wheel(0, 0, 0.5f);
  node->MoveHead(s, wheel, 0.5f, 1);
  // Element 6 is the intensity; it would be 0.5 had MoveHead written a section for a strip with a
  // single position.
  EXPECT_EQ(node->GetPoint(s, 0)[6], 0.0f);
  node->AddPoint(s, DVector3(0, 0, 1), 1, 1);
  wheel.Set(0, 0, 1.5f);
  for (int frame = 0; frame < 5; frame++) node->MoveHead(s, wheel, 0.5f, 1);
  // The caller's point stays where the wheel is.
  EXPECT_EQ(wheel, DVector3(0, 0, 1.5f));
  const float* c = node->GetPoint(s, 0);
  // MoveHead lifts the section by 0.01 above the given point. Were the lift written back to the
  // caller's vector, five frames would add up to 0.05.
  EXPECT_FLOAT_EQ(c[1], 0.01f);
  EXPECT_FLOAT_EQ(c[2], 1.5f);
  EXPECT_FLOAT_EQ(c[0], -0.5f);
  EXPECT_FLOAT_EQ(c[6], 0.5f);
  EXPECT_EQ(node->GetCount(s), 2);
  // The stored last point stays at z = 1, so the next AddPoint measures its distance from there
  // and not from the moved head.
  EXPECT_EQ(node->GetLastPoint(s), DVector3(0, 0, 1));
}

TEST_F(WorldSkidmarkNodeTest, EndStripFadesTheLastSectionOfLongStrips) {
  MakeOn(10);
  int a = node->AddPoint(-1, DVector3(0, 0, 0), 1, 1);
  node->AddPoint(a, DVector3(0, 0, 1), 1, 1);
  node->EndStrip(a);
  EXPECT_FALSE(node->IsActive(a));
  EXPECT_EQ(node->GetPoint(a, 0)[6], 1.0f);  // two positions: only inactive
  int b = node->AddPoint(-1, DVector3(0, 0, 0), 1, 1);
  // Four positions make three cross-sections, 0 to 2, so the newest is at index count - 2.
  for (int i = 1; i <= 3; i++) node->AddPoint(b, DVector3(0, 0, float(i)), 1, 1);
  node->EndStrip(b + 1000);  // above 99: strip 99, not b
  EXPECT_TRUE(node->IsActive(b));
  node->EndStrip(b);
  EXPECT_EQ(node->GetPoint(b, 1)[6], 1.0f);
  EXPECT_EQ(node->GetPoint(b, 2)[6], 0.0f);
  node->EndStrip(-5);  // refused
}

TEST_F(WorldSkidmarkNodeTest, FullStripGoesOnInTheNextStrip) {
  MakeOn(3);
  int s = node->AddPoint(-1, DVector3(0, 0, 0), 1, 1);
  node->AddPoint(s, DVector3(0, 0, 1), 1, 1);
  node->AddPoint(s, DVector3(0, 0, 2), 1, 1);
  EXPECT_EQ(node->GetCount(s), 3);
  // The strip holds three positions, so the fourth opens another strip as its first point. Callers
  // must carry on with the index AddPoint returns.
  const int next = node->AddPoint(s, DVector3(0, 0, 3), 1, 1);
  EXPECT_NE(next, s);
  EXPECT_FALSE(node->IsActive(s));
  EXPECT_TRUE(node->IsActive(next));
  EXPECT_EQ(node->GetCount(next), 1);
  EXPECT_EQ(node->GetLastPoint(next), DVector3(0, 0, 3));
  EXPECT_EQ(node->GetCount(s), 3);  // the full strip keeps its mark
}

TEST_F(WorldSkidmarkNodeTest, HundredAndFirstStripReusesStripZero) {
  MakeOn(5);
  for (int i = 0; i < 100; i++) {
    const int s = node->AddPoint(-1, DVector3(float(i), 0, 0), 1, 1);
    EXPECT_EQ(s, i);
    node->AddPoint(s, DVector3(float(i), 0, 1), 1, 1);
    // Ending each strip matters here: NewStrip passes over strips still in use, and strip 0 has to
    // be free when its turn comes.
    node->EndStrip(s);
  }
  EXPECT_EQ(node->GetCount(0), 2);
  // After strip 99 the turn wraps to 0. Taking a strip empties that one only, so strip 1 keeps its
  // two positions.
  EXPECT_EQ(node->NewStrip(), 0);
  EXPECT_EQ(node->GetCount(0), 0);
  EXPECT_EQ(node->GetCount(1), 2);
}

TEST_F(WorldSkidmarkNodeTest, NewStripLeavesStripsThatWheelsStillExtend) {
  MakeOn(5);
  const int a = node->NewStrip();  // a wheel keeps extending it
  for (int i = 1; i < 100; i++) node->EndStrip(node->NewStrip());
  // Strip 0 comes round again but is in use: strip 1 is taken.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(node->NewStrip(), 1);
  // With every strip in use the least recently started is taken over.
  for (int i = 0; i < 98; i++) node->NewStrip();
  // Strip 1 and the 98 taken after it, 2 to 99, are all active, as is strip 0, which was started
  // first.
  EXPECT_EQ(node->NewStrip(), 0);
}

TEST_F(WorldSkidmarkNodeTest, TakeStripRecreatesTheRecordedIndex) {
  MakeOn(5);
  EXPECT_EQ(node->TakeStrip(42), 42);
  EXPECT_TRUE(node->IsActive(42));
  // Taking a strip moves the front just past it, so 42 gives 43, and index 99 wraps to 0.
  EXPECT_EQ(node->GetFreeListFront(), 43);
  EXPECT_EQ(node->TakeStrip(500), 99);
  EXPECT_EQ(node->GetFreeListFront(), 0);
  EXPECT_EQ(node->TakeStrip(-7), -1);
  // Replayed indexes below -1 touch nothing.
  EXPECT_EQ(node->AddPoint(-2, DVector3(0, 0, 0), 1, 1), -1);
  node->MoveHead(-3, DVector3(0, 0, 0), 1, 1);
  // AddPoint starts a strip for -1 but not for -2; the unmoved front shows that none was taken.
  EXPECT_EQ(node->GetFreeListFront(), 0);
}

TEST_F(WorldSkidmarkNodeTest, SaveLoadSaveIsByteForByte) {
  MakeOn(8);
  for (int k = 0; k < 3; k++) {
    int s = node->AddPoint(-1, DVector3(float(k), 0, 0), 1, 0.3f);
    for (int i = 1; i < 6; i++) s = node->AddPoint(s, DVector3(float(k), 0.01f * i, float(i)), 0.5f, 0.3f);
    // Strip 1 stays active, so the round trip covers both values of the active flag.
    if (k != 1) node->EndStrip(s);
  }
  testkit::TempDir dir(true);
  const std::string folder = dir.path().string();
  ASSERT_TRUE(node->Save(folder.c_str()));
  const std::vector<uint8_t> first = testkit::ReadFileBytes("skids.bin");
  // The file holds one section per counted position, 3 strips x 6 x 28 = 504 bytes after the
  // header, though six positions fill only five sections.
  EXPECT_EQ(first.size(), size_t(WorldSkidmarkNode::FILE_HEADER_BYTES) + 3 * 6 * 7 * 4);
  node.reset();
  MakeOn(8);
  ASSERT_TRUE(node->Load(folder.c_str()));
  EXPECT_EQ(node->GetCount(1), 6);
  EXPECT_TRUE(node->IsActive(1));
  EXPECT_FALSE(node->IsActive(0));
  // Without the removal, a Save that wrote nothing would still pass, because the first file would
  // be compared with itself.
  std::remove("skids.bin");
  ASSERT_TRUE(node->Save(folder.c_str()));
  EXPECT_EQ(testkit::ReadFileBytes("skids.bin"), first);
}

TEST_F(WorldSkidmarkNodeTest, FixtureLoadsIntoTheTables) {
  MakeOn(4);
  ASSERT_TRUE(node->LoadBytes(Fixture(4, {2, 0, 4}).data(), Fixture(4, {2, 0, 4}).size()));
  EXPECT_EQ(node->GetCount(0), 2);
  EXPECT_EQ(node->GetCount(1), 0);
  EXPECT_EQ(node->GetCount(2), 4);
  EXPECT_TRUE(node->IsActive(0));
  EXPECT_FALSE(node->IsActive(2));
  EXPECT_EQ(node->GetLastPoint(2), DVector3(2, 0.5f, -2));
  EXPECT_EQ(node->GetPoint(0, 0)[0], 1.0f);
  EXPECT_EQ(node->GetPoint(0, 1)[6], 14.0f);
  // Strip 0 uses values 1 to 14 and strip 1 has none, so strip 2 starts at 15 and its four
  // sections end at 14 + 28 = 42.
  EXPECT_EQ(node->GetPoint(2, 0)[0], 15.0f);
  EXPECT_EQ(node->GetPoint(2, 3)[6], 42.0f);
}

TEST_F(WorldSkidmarkNodeTest, FilesThatDoNotFitLeaveTheNodeUnchanged) {
  MakeOn(4);
  int s = node->AddPoint(-1, DVector3(0, 0, 0), 1, 1);
  node->AddPoint(s, DVector3(0, 0, 1), 1, 1);
  // Comparing the whole saved image after each refusal catches a loader that changes a table
  // before it has checked the entire input.
  const std::vector<uint8_t> before = node->SaveBytes();
  std::vector<uint8_t> good = Fixture(4, {3, 1});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"strip count", Fixture(4, {3}, 99)},
      {"points per strip", Fixture(5, {3})},
      {"count above the points per strip", Fixture(4, {5})},
      {"negative count", Fixture(4, {-1})},
      {"huge count", Fixture(4, {0x7FFFFFFF})},
      {"short by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(node->LoadBytes(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(node->SaveBytes(), before);
  }
  testkit::TempDir dir(true);
  EXPECT_FALSE(node->Load(dir.path().string().c_str()));  // no file
  // The same bytes that were refused when cut short load in full, so those refusals came from the
  // missing part alone.
  EXPECT_TRUE(node->LoadBytes(good.data(), good.size()));
}

TEST_F(WorldSkidmarkNodeTest, SavingSwitchedOffWritesNothing) {
  Make("skid_mark_enable=1\nskid_mark_buffer=4\nskid_mark_save=0\n");
  testkit::TempDir dir(true);
  EXPECT_FALSE(node->Save(dir.path().string().c_str()));
  EXPECT_FALSE(std::filesystem::exists("skids.bin"));
  Make("skid_mark_enable=1\nskid_mark_buffer=4\n");
  // Saving is on for this node, so false here comes from the folder that cannot be written to.
  EXPECT_FALSE(node->Save("/nonexistent-folder/for/skids"));
}

TEST_F(WorldSkidmarkNodeTest, PhysicsThreadAddsWhileMainThreadMovesHeadsAndSaves) {
  MakeOn(64);
  std::atomic<bool> done{false};
  std::thread physics([this, &done] {
    int strips[4] = {-1, -1, -1, -1};
    for (int step = 0; step < 20000; step++) {
      for (int w = 0; w < 4; w++) {
        strips[w] = node->AddPoint(strips[w], DVector3(float(w), 0, step * 0.5f), 1, 0.3f);
        // Each run is 97 points of 0.5 apart, far enough for all to be kept. With 64 per strip a
        // run fills one strip and puts 33 points in the next, so the test also covers continuation
        // and, after 100 strips, reuse.
        if (step % 97 == 96) {
          node->EndStrip(strips[w]);
          strips[w] = -1;
        }
      }
    }
    done = true;
  });
  int frames = 0;
  while (!done) {
    // The heads moved belong to strips in whatever state they happen to be: empty, growing, ended
    // or being reused.
    for (int s = 0; s < 100; s += 7) node->MoveHead(s, DVector3(0, 0, 1000), 0.5f, 0.3f);
    const std::vector<uint8_t> bytes = node->SaveBytes();
    // A consistent snapshot: the counts and the cross-sections agree.
    int32_t total = 0;
    for (int i = 0; i < 100; i++) {
      int32_t c;
      std::memcpy(&c, &bytes[1616 + 4 * i], 4);
      ASSERT_GE(c, 0);
      ASSERT_LE(c, 64);
      total += c;
    }
    // A snapshot taken halfway through an AddPoint could hold counts that do not match the
    // sections written, and the size would then differ from header plus 28 bytes per counted
    // position.
    ASSERT_EQ(bytes.size(), size_t(WorldSkidmarkNode::FILE_HEADER_BYTES) + size_t(total) * 28);
    frames++;
  }
  physics.join();
  EXPECT_GT(frames, 0);
}
