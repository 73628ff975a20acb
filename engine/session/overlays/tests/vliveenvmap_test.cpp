// The live environment map's schedule and its saving, over a stand-in
// target that records the faces drawn.
#include <engine/session/vliveenvmap.h>

#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Counts the Begin and End calls and keeps the faces in drawing order; the public fields let a
// test take away the car, the drawing area or the reading back.
class EnvmapFakeTarget : public VLiveEnvmap::Target {
 public:
  bool HasCar() const override { return car; }
  int GetFaceSize() const override { return size; }
  void Begin() override { begun++; }
  void RenderFace(int face) override { faces.push_back(face); }
  bool ReadFace(int face, int c, std::vector<uint8_t>* rgba) override {
    if (!readable) return false;
    // Each pixel tells where it came from: red is 40 times the face (200 for face 5, still within
    // a byte), green is the pixel's index, blue and alpha are fixed.
    rgba->assign(size_t(c) * size_t(c) * 4, 0);
    for (size_t i = 0; i < rgba->size(); i += 4) {
      (*rgba)[i] = uint8_t(40 * face);
      (*rgba)[i + 1] = uint8_t(i / 4);
      (*rgba)[i + 2] = 7;
      (*rgba)[i + 3] = 255;
    }
    return true;
  }
  void End() override { ended++; }

  bool car = true;
  bool readable = true;
  int size = 4;
  int begun = 0, ended = 0;
  std::vector<int> faces;
};

}  // namespace

TEST(VLiveEnvmap, FacesAreSpreadOverFrames) {
  VLiveEnvmap map;
  VLiveEnvmap::Settings s;
  s.sidesPerFrame = 3;
  s.framesPerUpdate = 4;
  map.SetSettings(s);
  EnvmapFakeTarget t;
  for (int frame = 1; frame <= 8; frame++) {
    SCOPED_TRACE(frame);
    const int drawn = map.Render(t);
    // Only frames 4 and 8 draw, three faces each, which together make one full cube.
    EXPECT_EQ(drawn, frame % 4 == 0 ? 3 : 0);
  }
  EXPECT_EQ(t.faces, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Begin and End come once per drawing frame, not once per face or per idle frame.
  EXPECT_EQ(t.begun, 2);
  EXPECT_EQ(t.ended, 2);
  // No local car: nothing drawn and the current face stays.
  t.car = false;
  t.faces.clear();
  // Eight calls span two update periods, so a face that was due would have shown up.
  for (int i = 0; i < 8; i++) EXPECT_EQ(map.Render(t), 0);
  EXPECT_TRUE(t.faces.empty());
  // Zero because the schedule wrapped round after face 5.
  EXPECT_EQ(map.GetCurrentFace(), 0);
  // Nothing to draw into: the same.
  t.car = true;
  t.size = 0;
  for (int i = 0; i < 8; i++) EXPECT_EQ(map.Render(t), 0);
  EXPECT_TRUE(t.faces.empty());
}

TEST(VLiveEnvmap, RenderOnceIsDoneOnlyAfterItDrew) {
  VLiveEnvmap map;
  VLiveEnvmap::Settings s;
  s.renderOnce = true;
  map.SetSettings(s);
  EnvmapFakeTarget t;
  t.car = false;
  EXPECT_EQ(map.Render(t), 0);
  // Counting the empty call as done would leave the cube undrawn for good once the car appears.
  EXPECT_FALSE(map.IsOnceDone()) << "no car yet: nothing was drawn";
  t.car = true;
  EXPECT_EQ(map.Render(t), 6);
  EXPECT_TRUE(map.IsOnceDone());
  EXPECT_EQ(map.Render(t), 0);
  map.Invalidate();
  EXPECT_EQ(map.Render(t), 6);
  // Two full cubes, the first and the one after Invalidate; the calls that returned 0 added no
  // faces.
  EXPECT_EQ(t.faces.size(), 12u);
}

TEST(VLiveEnvmap, SaveWritesAllSixFacesOrSaysItFailed) {
  testkit::TempDir dir(true);
  VLiveEnvmap map;
  EnvmapFakeTarget t;
  map.Render(t);  // faces 0-2: the save starts at face 3
  map.RequestSave();
  ASSERT_TRUE(map.IsSaveRequested());
  // The ordinary schedule would have drawn three faces here, as the call before the request did.
  EXPECT_EQ(map.Render(t), 6) << "a save draws the whole cube";
  EXPECT_FALSE(map.IsSaveRequested());
  for (int f = 0; f < VLiveEnvmap::FACES; f++) {
    SCOPED_TRACE(f);
    const std::string path = "data/dump/track_" + std::string(VLiveEnvmap::GetPostFix(f)) + ".tga";
    EXPECT_EQ(map.GetFacePath(f), path);
    const std::vector<uint8_t> bytes = testkit::ReadFileBytes(path);
    // An 18-byte TGA header, then 4 x 4 pixels of 4 bytes: 82 bytes in all.
    ASSERT_EQ(bytes.size(), 18u + 4 * 4 * 4);
    // Type 2 is uncompressed true colour; byte 12 is the low byte of the width and byte 16 the
    // bits per pixel.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(bytes[16], 32);
    // BGRA of the face's pixels.
    EXPECT_EQ(bytes[18], 7);
    // Red is third in BGRA; for face 3 it is 120, so files holding each other's faces would be
    // caught.
    EXPECT_EQ(bytes[18 + 2], uint8_t(40 * f));
    // Green of pixel 5, the second pixel of the second row; rows written in reverse order would
    // give 9 here.
    EXPECT_EQ(bytes[18 + 4 * 5 + 1], 5);
  }
  // Faces that cannot be read or written: reported, not "saved".
  std::filesystem::remove_all("data/dump");
  // The old files were removed first, so the missing file checked at the end can only mean that
  // this save wrote none.
  t.readable = false;
  ReportCapture reports;
  map.RequestSave();
  map.Render(t);
  // A failed save drops its request too, so it is not tried again on every frame.
  EXPECT_FALSE(map.IsSaveRequested());
  EXPECT_TRUE(reports.Warned("can't write 'data/dump/track_")) << reports.All();
  EXPECT_FALSE(std::filesystem::exists("data/dump/track_lt.tga"));
}

TEST(VLiveEnvmap, FaceMatricesLookAlongTheCubeAxes) {
  // Three different non-zero coordinates, so a swapped axis or a missing translation can't cancel
  // out.
  const float centre[3] = {10, 2, -5};
  // Forward (the eye's -z) of each face in world axes.
  const float forward[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < VLiveEnvmap::FACES; f++) {
    SCOPED_TRACE(f);
    float m[16];
    // The matrix is column by column, as OpenGL takes it: row r of column c is m[c * 4 + r], and
    // the translation is in 12 to 14.
    VLiveEnvmap::FaceViewMatrix(f, centre, m);
    // The third row is -forward.
    for (int c = 0; c < 3; c++) EXPECT_EQ(m[c * 4 + 2], -forward[f][c]);
    // The centre goes to the eye.
    for (int r = 0; r < 3; r++)
      EXPECT_NEAR(m[r] * centre[0] + m[4 + r] * centre[1] + m[8 + r] * centre[2] + m[12 + r], 0, 1e-5f);
    // Rows are unit length and right-handed: right x up = backward.
    const float right[3] = {m[0], m[4], m[8]}, up[3] = {m[1], m[5], m[9]}, back[3] = {m[2], m[6], m[10]};
    // A mirrored face would still have unit rows and the right forward direction; only the sign of
    // this product gives it away.
    const float cross[3] = {right[1] * up[2] - right[2] * up[1], right[2] * up[0] - right[0] * up[2],
                            right[0] * up[1] - right[1] * up[0]};
    for (int c = 0; c < 3; c++) EXPECT_EQ(cross[c], back[c]);
  }
  EXPECT_STREQ(VLiveEnvmap::GetPostFix(0), "lt");
  EXPECT_STREQ(VLiveEnvmap::GetPostFix(5), "bw");
  // One past the last face gives an empty string, not a null pointer.
  EXPECT_STREQ(VLiveEnvmap::GetPostFix(6), "");
}
