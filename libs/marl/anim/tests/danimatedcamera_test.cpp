// Key-frame camera paths: the keyframe list (set, replace, remove, full),
// both sorts, cyclic time, playback on the splines, and the ini round trip.
#include <marl/danimatedcamera.h>
#include <tessel/qinfo.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <fstream>
#include <vector>

namespace {

// Derives the channels from x with a different factor each, so a channel that is swapped or
// dropped shows up in the checks: x = 3 gives y 6, z -3, yaw 9, pitch 12 and roll 15. Only t and
// fov are independent of x.
DAnimatedCameraKey Key(float t, float x = 0, float fov = 60) {
  DAnimatedCameraKey k{};
  k.t = t;
  k.x = x;
  k.y = x * 2;
  k.z = -x;
  k.yaw = x * 3;
  k.pitch = x * 4;
  k.roll = x * 5;
  k.fov = fov;
  return k;
}

// Reads the keyframes in stored order and does not sort them, so comparing the result checks the
// camera's own sort as well as its contents.
std::vector<float> Times(const DAnimatedCamera& c) {
  std::vector<float> t;
  for (int i = 0; i < c.GetKeyFrameCount(); i++) t.push_back(c.GetKeyFrame(i)->t);
  return t;
}

}  // namespace

TEST(DAnimatedCamera, KeyframesAreSortedReplacedAndRemoved) {
  ReportCapture reports;
  DAnimatedCamera c(4);
  EXPECT_EQ(c.GetCapacity(), 4);
  EXPECT_EQ(c.GetKeyFrame(0), nullptr);
  // Goes in out of order, with x tied to the time. The check that index 1 holds x = 1 therefore
  // shows that the whole keyframe moved with its time of 100, not the time alone.
  for (float t : {0.0f, 300.0f, 200.0f, 100.0f}) c.SetKeyFrame(Key(t, t / 100));
  EXPECT_EQ(Times(c), (std::vector<float>{0, 100, 200, 300}));
  EXPECT_EQ(c.GetKeyFrame(1)->x, 1);
  // The same time replaces the keyframe and keeps the count.
  c.SetKeyFrame(Key(200, 9));
  EXPECT_EQ(c.GetKeyFrameCount(), 4);
  EXPECT_EQ(c.GetKeyFrame(2)->x, 9);
  // Replacing in a full list needs no new slot, so nothing may have been reported up to here;
  // neither may the lookup of keyframe 0 in the empty list.
  EXPECT_EQ(reports.Total(), 0);
  // Full: reported, the list stays as it was.
  c.SetKeyFrame(Key(50, 5));
  EXPECT_TRUE(reports.Warned("DAnimatedCamera:SetKeyFrame() out of keyframe space"));
  EXPECT_EQ(Times(c), (std::vector<float>{0, 100, 200, 300}));
  EXPECT_EQ(c.FindKeyFrame(200), 2);
  EXPECT_EQ(c.FindKeyFrame(201), -1);

  // A bad index is reported with the valid range, which is 0..3 for four keyframes, and the list
  // stays untouched.
  c.RemoveKeyFrame(5);
  EXPECT_TRUE(reports.Warned("DAnimatedCamera::RemoveKeyFrame(5) out of range 0..3")) << reports.All();
  c.RemoveKeyFrame(-1);
  EXPECT_TRUE(reports.Warned("DAnimatedCamera::RemoveKeyFrame(-1) out of range 0..3"));
  EXPECT_EQ(c.GetKeyFrameCount(), 4);
  c.RemoveKeyFrame(1);
  EXPECT_EQ(Times(c), (std::vector<float>{0, 200, 300}));
  c.Clear();
  EXPECT_EQ(c.GetKeyFrameCount(), 0);
}

TEST(DAnimatedCamera, KeepFirstLeavesTheFirstKeyframeInPlace) {
  DAnimatedCamera c(4);
  // Set before the first keyframe goes in: 500 then keeps index 0 although it is the latest time,
  // and only 300 and 100 behind it are sorted.
  c.SetFlags(DAnimatedCamera::FLAG_KEEP_FIRST);
  c.SetKeyFrame(Key(500));
  c.SetKeyFrame(Key(300));
  c.SetKeyFrame(Key(100));
  EXPECT_EQ(Times(c), (std::vector<float>{500, 100, 300}));
}

TEST(DAnimatedCamera, TimeQueries) {
  DAnimatedCamera c(8);
  EXPECT_EQ(c.GetStartTime(), 0);
  EXPECT_EQ(c.GetEndTime(), 0);
  // With no keyframes the minimum lies above the maximum, while the start and end times read as 0.
  // Callers have to check the count before they use either pair as a range.
  EXPECT_EQ(c.GetMinTime(), 999999);
  EXPECT_EQ(c.GetMaxTime(), -999999);
  EXPECT_EQ(c.GetDuration(), 0);
  EXPECT_FALSE(c.IsInRange(0));
  c.SetKeyFrame(Key(100));
  EXPECT_EQ(c.GetDuration(), 0);
  // A single keyframe spans no time, so not even its own time counts as in range. From two
  // keyframes on, both ends belong to the range.
  EXPECT_FALSE(c.IsInRange(100));
  c.SetKeyFrame(Key(400));
  EXPECT_EQ(c.GetStartTime(), 100);
  EXPECT_EQ(c.GetEndTime(), 400);
  EXPECT_EQ(c.GetMinTime(), 100);
  EXPECT_EQ(c.GetMaxTime(), 400);
  EXPECT_EQ(c.GetDuration(), 300);
  EXPECT_TRUE(c.IsInRange(100));
  EXPECT_TRUE(c.IsInRange(400));
  EXPECT_FALSE(c.IsInRange(401));
  EXPECT_FALSE(c.IsInRange(99));
  EXPECT_EQ(c.TimeDistance(Key(900), Key(100)), 800);
  // Cyclic: the shorter way round.
  c.SetPeriod(1000);
  // SetPeriod turns on the cyclic flag by itself; the test never calls SetFlags.
  EXPECT_EQ(c.GetFlags() & DAnimatedCamera::FLAG_CYCLIC, DAnimatedCamera::FLAG_CYCLIC);
  // 900 and 100 are 800 apart directly but 1000 - 800 = 200 apart over the wrap. For 100 and 400
  // the direct 300 beats 700 and stays.
  EXPECT_EQ(c.TimeDistance(Key(900), Key(100)), 200);
  EXPECT_EQ(c.TimeDistance(Key(100), Key(900)), 200);
  EXPECT_EQ(c.TimeDistance(Key(100), Key(400)), 300);
  // A path from 900 over the wrap to 100.
  c.Clear();
  c.SetKeyFrame(Key(100));
  c.SetKeyFrame(Key(900));
  // Going up from 100 to 900 leaves a gap of 800, from 900 over the wrap to 100 only 200. The path
  // starts behind the wider gap, so 900 comes first and the duration is 200.
  EXPECT_EQ(Times(c), (std::vector<float>{900, 100}));
  EXPECT_EQ(c.GetDuration(), 200);
  EXPECT_TRUE(c.IsInRange(950));
  EXPECT_TRUE(c.IsInRange(50 - 1000 + 1000));  // 50: 50 + period lies in 900..1100
  // Neither 500 nor 500 + 1000 falls within 900..1100.
  EXPECT_FALSE(c.IsInRange(500));
}

TEST(DAnimatedCamera, CyclicSortStartsAfterTheWidestGap) {
  DAnimatedCamera c(8);
  c.SetPeriod(1000);
  for (float t : {0.0f, 100.0f, 900.0f}) c.SetKeyFrame(Key(t));
  // The gaps are 100 (0 to 100), 800 (100 to 900) and 100 (900 to 0 over the wrap), so the list
  // begins at 900.
  EXPECT_EQ(Times(c), (std::vector<float>{900, 0, 100}));
  ReportCapture reports;
  // SelfTest works on this very camera and overwrites its path: the keyframe at 900 is gone
  // afterwards.
  c.SelfTest();
  EXPECT_EQ(Times(c), (std::vector<float>{0, 100, 200, 300}));
  const auto& d = reports.Debug();
  // Must be fatal, because the lines below index into d. The keyframe lines start at d[2], which
  // puts kf[1] at d[3].
  ASSERT_EQ(d.size(), 6u);
  EXPECT_NE(d[0].find("DAnimatedCamera::SelfTest"), std::string::npos);
  EXPECT_NE(d[1].find("Presort: 4 keyframes"), std::string::npos) << d[1];
  EXPECT_NE(d[3].find("kf[1]: t=100.00"), std::string::npos) << d[3];
}

TEST(DAnimatedCamera, PlaybackFollowsTheKeys) {
  DAnimatedCamera c(8);
  // The values -1 and 42 are markers: they survive only if Evaluate writes nothing at all.
  DAnimatedCameraKey out = Key(-1, 42);
  c.Evaluate(10, &out);  // no keyframes: out untouched
  EXPECT_EQ(out.x, 42);
  EXPECT_EQ(out.t, -1);

  c.SetKeyFrame(Key(100, 3, 50));
  // One keyframe gives its pose at any time asked for, but out.t is the requested 777 and not the
  // keyframe's 100.
  c.Evaluate(777, &out);
  EXPECT_EQ(out.t, 777);
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.roll, 15);
  EXPECT_EQ(out.fov, 50);

  // Two keys: the closed splines run straight between them.
  c.SetKeyFrame(Key(200, 13, 70));
  // Halfway between the keys x is (3 + 13) / 2 = 8, and the other channels follow with their
  // factors from Key, such as yaw 8 * 3 = 24. The fov is (50 + 70) / 2 = 60.
  c.Evaluate(150, &out);
  EXPECT_EQ(out.t, 150);
  EXPECT_NEAR(out.x, 8, 1e-4f);
  EXPECT_NEAR(out.y, 16, 1e-4f);
  EXPECT_NEAR(out.z, -8, 1e-4f);
  EXPECT_NEAR(out.yaw, 24, 1e-4f);
  EXPECT_NEAR(out.pitch, 32, 1e-4f);
  EXPECT_NEAR(out.roll, 40, 1e-4f);
  EXPECT_NEAR(out.fov, 60, 1e-4f);
  // Through the keys themselves.
  c.SetKeyFrame(Key(400, -7, 40));
  // With a third, unevenly spaced key the path may bend between keys but still has to pass through
  // each of them.
  for (float t : {100.0f, 200.0f, 400.0f}) {
    c.Evaluate(t, &out);
    DAnimatedCameraKey* k = c.GetKeyFrame(c.FindKeyFrame(t));
    EXPECT_NEAR(out.x, k->x, 1e-4f) << t;
    EXPECT_NEAR(out.pitch, k->pitch, 1e-4f) << t;
    EXPECT_NEAR(out.fov, k->fov, 1e-4f) << t;
  }
  // Splines are rebuilt after every change.
  c.SetKeyFrame(Key(200, 100, 70));
  // Splines left over from before the replacement would still give x = 13 here.
  c.Evaluate(200, &out);
  EXPECT_NEAR(out.x, 100, 1e-4f);
}

TEST(DAnimatedCamera, LoadAndSaveThroughAnIniTree) {
  testkit::TempDir dir;
  const std::string path = dir.file("cams.ini");
  {
    DAnimatedCamera c(10);
    c.SetKeyFrame(Key(0, 1, 45));
    c.SetKeyFrame(Key(250.5f, -2.25f, 60));
    // Set last but sorted to index 1, so it is saved as keyframe1, and 250.5 as keyframe2.
    c.SetKeyFrame(Key(125, 3, 70));
    QInfo info(path.c_str(), QInfo::QUIET);
    c.Save(&info, "track.cam3");
    EXPECT_EQ(info.GetInt("track.cam3.count"), 3);
    EXPECT_EQ(info.GetFloat("track.cam3.keyframe1.t"), 125);
    EXPECT_EQ(info.GetFloat("track.cam3.keyframe2.roll"), -2.25f * 5);
    // Write without a name goes to the path given to the constructor, which is where the second
    // QInfo reads it back.
    EXPECT_TRUE(info.Write(nullptr));
  }
  QInfo info(path.c_str());
  DAnimatedCamera back(10);
  back.Load(&info, "track.cam3");
  ASSERT_EQ(back.GetKeyFrameCount(), 3);
  // Times and values such as 250.5 and -2.25 are exact in binary, so the round trip can be
  // compared without a tolerance.
  EXPECT_EQ(Times(back), (std::vector<float>{0, 125, 250.5f}));
  const DAnimatedCameraKey* k = back.GetKeyFrame(2);
  EXPECT_EQ(k->x, -2.25f);
  EXPECT_EQ(k->y, -4.5f);
  EXPECT_EQ(k->z, 2.25f);
  EXPECT_EQ(k->yaw, -6.75f);
  EXPECT_EQ(k->pitch, -9);
  EXPECT_EQ(k->roll, -11.25f);
  EXPECT_EQ(k->fov, 60);
}

TEST(DAnimatedCamera, LoadCapsAtTheCapacityAndSorts) {
  testkit::TempDir dir;
  const std::string path = dir.file("cams.ini");
  {
    std::ofstream f(path);
    f << "cam\n{\n  count=12\n";
    // The times run backward, from t=110 in keyframe0 down to t=0 in keyframe11, so file order and
    // sorted order differ.
    for (int i = 0; i < 12; i++) f << "  keyframe" << i << "\n  {\n    t=" << (11 - i) * 10 << "\n  }\n";
    f << "}\n";
  }
  ReportCapture reports;
  QInfo info(path.c_str());
  DAnimatedCamera c(10);
  c.Load(&info, "cam");
  EXPECT_TRUE(reports.Warned("DAnimatedCamera:Load(); more keyframes in file than allocated; capping"));
  ASSERT_EQ(c.GetKeyFrameCount(), 10);
  // The cap applies in file order, before the sort: keyframe0 to keyframe9 hold 110 down to 20 and
  // are kept, while the two earliest times, 10 and 0, are lost.
  EXPECT_EQ(c.GetKeyFrame(0)->t, 20);
  EXPECT_EQ(c.GetKeyFrame(9)->t, 110);
  EXPECT_EQ(c.GetKeyFrame(0)->fov, 0);  // missing values read as 0
  // A missing list loads empty.
  c.Load(&info, "nothing");
  // Load replaces the list, so none of the ten keyframes loaded before may remain.
  EXPECT_EQ(c.GetKeyFrameCount(), 0);
}
