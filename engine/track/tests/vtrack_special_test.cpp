// The track's special settings (special.ini) and road spline (spline.ini):
// loading with its limits and defaults, and saving back without losing what
// the loader does not write.
#include <engine/track/vtrack.h>

#include <dynel/vsmd.h>
#include <marl/danimatedcamera.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

namespace {

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p) << text;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class VTrackSpecialTest : public ::testing::Test {
 protected:
  testkit::TempDir tmp;
  std::filesystem::path dir = tmp.path() / "track";
  void SetUp() override { std::filesystem::create_directories(dir); }
  void Load(VTrack& t) {
    t.SetDir(dir.string().c_str());
    ASSERT_TRUE(t.LoadSpecial());
  }
};

TEST_F(VTrackSpecialTest, MissingFilesGiveDefaults) {
  VTrack t;
  Load(t);
  EXPECT_TRUE(t.grid.empty());
  EXPECT_TRUE(t.timelines.empty());
  EXPECT_EQ(t.trackCams.size(), 1u);  // "no trackcams" gives one
  ASSERT_TRUE(t.sun);
  EXPECT_EQ(t.sun->position[0], 1000.0f);
  EXPECT_EQ(t.sun->position[2], 400.0f);
  EXPECT_EQ(t.trackLength, 0.0f);
  EXPECT_EQ(t.fogMode, 0x0800);
  EXPECT_EQ(t.pitSide, 1);
}

TEST_F(VTrackSpecialTest, CountsAreClampedBothWays) {
  struct Case {
    const char* key;
    int count;
    size_t expect;
  } cases[] = {{"grid", 60, 50},       {"grid", -3, 0},     {"triggerline", 80, 50},
               {"tcam", 200, 200},     {"tcam", 201, 200},  {"tcam", -1, 1},
               {"waypoint", 401, 400}, {"audio", 101, 100}, {"audio", -2, 0}};
  for (const Case& c : cases) {
    WriteFile(dir / "special.ini", std::string(c.key) + "\n{\n  count=" + std::to_string(c.count) + "\n}\n");
    VTrack t;
    Load(t);
    size_t got = std::string(c.key) == "grid"          ? t.grid.size()
                 : std::string(c.key) == "triggerline" ? t.triggerLines.size()
                 : std::string(c.key) == "tcam"        ? t.trackCams.size()
                 : std::string(c.key) == "waypoint"    ? t.wayPoints.size()
                                                       : t.audioSources.size();
    EXPECT_EQ(got, c.expect) << c.key << " " << c.count;
  }
}

TEST_F(VTrackSpecialTest, WeatherFogAndSun) {
  WriteFile(dir / "special.ini",
            "env\n{\n  rain=0.5\n  snow=0.3\n}\n"
            "gfx\n{\n  lights=a b c d\n  night=1\n  fog\n  {\n    mode=3\n  }\n"
            "  sun\n  {\n    intensity=0.7\n  }\n}\n");
  VTrack t;
  Load(t);
  EXPECT_EQ(t.rain, 0.0f);
  EXPECT_FLOAT_EQ(t.snow, 0.3f);
  EXPECT_EQ(t.fogMode, 0x0800);
  EXPECT_STREQ(t.lights[2].cstr(), "c");
  EXPECT_TRUE(t.flags & VTrack::NIGHT);
  // gfx.sun only as a block: the sun keeps its default place.
  EXPECT_EQ(t.sun->position[1], 450.0f);
  EXPECT_FLOAT_EQ(t.sun->intensity, 0.7f);

  WriteFile(dir / "special.ini", "gfx\n{\n  sun=10 20 30\n  fog\n  {\n    mode=2\n  }\n}\n");
  VTrack u;
  Load(u);
  EXPECT_EQ(u.sun->position[1], 20.0f);
  EXPECT_EQ(u.sun->direction[2], 30.0f);
  EXPECT_EQ(u.fogMode, 0x2601);
}

const char* kSpecial =
    "grid\n{\n  count=2\n  pos0\n  {\n    from\n    {\n      x=1.5\n      y=0\n      z=2\n    }\n"
    "    to\n    {\n      x=1.5\n      y=0\n      z=10\n    }\n  }\n}\n"
    "timeline\n{\n  count=2\n  line0\n  {\n    name=finish\n    from\n    {\n      x=-1\n    }\n"
    "    to\n    {\n      x=9\n    }\n  }\n  line1\n  {\n    name=split\n  }\n}\n"
    "tcam\n{\n  count=1\n  cam0\n  {\n    group=3\n    radius=40\n    src\n    {\n      k=5\n    }\n  }\n}\n"
    "audio\n{\n  count=1\n  source0\n  {\n    sample=sounds/crowd.wav\n    pos=1 2 3\n    radius=50\n  }\n}\n"
    "env\n{\n  clouds=0.4\n}\n"
    "custom\n{\n  untouched=keep me\n}\n";

const char* kSpline =
    "lines\n{\n  count=2\n  paint_start=1\n  paint_end=0\n}\n"
    "line0\n{\n  cp0=0 0 0\n  cp1=8 0 0\n}\nline1\n{\n  cp0=0 0 10\n  cp1=8 0 10\n}\n";

TEST_F(VTrackSpecialTest, FinishLineComesFromTheRoadAndTimelineZeroStays) {
  WriteFile(dir / "special.ini", kSpecial);
  WriteFile(dir / "spline.ini", kSpline);
  VTrack t;
  Load(t);
  EXPECT_FLOAT_EQ(t.trackLength, 20.0f);
  EXPECT_EQ(t.finishLine.from[0], -16.0f);
  EXPECT_EQ(t.finishLine.to[0], 24.0f);
  EXPECT_EQ(t.timelines[0].from[0], -1.0f);
  EXPECT_EQ(t.GetTimeLine(0), &t.finishLine);  // what the race crosses
  EXPECT_EQ(t.GetTimeLine(1), &t.timelines[1]);
  EXPECT_STREQ(t.timelines[0].name.cstr(), "finish");
  EXPECT_FLOAT_EQ(t.paceCarStopDistance, 20.0f - 200.0f);
  EXPECT_STREQ(t.audioSources[0].sample.cstr(), "sounds/crowd.wav");
}

TEST_F(VTrackSpecialTest, LoadSaveLoadKeepsTheTrack) {
  WriteFile(dir / "special.ini", kSpecial);
  WriteFile(dir / "spline.ini", kSpline);
  VTrack t;
  Load(t);
  // Delete the first timeline: its name must not stay with index 0.
  t.timelines.erase(t.timelines.begin());
  ASSERT_TRUE(t.Save());

  QInfo saved((dir / "special.ini").string().c_str(), QInfo::QUIET);
  EXPECT_STREQ(saved.GetStringDirect("custom.untouched", ""), "keep me");
  EXPECT_STREQ(saved.GetStringDirect("env.clouds", ""), "0.4");
  // Unchanged values keep their text; a default the file did not hold is
  // not added; a changed value is written ("%f" for floats).
  EXPECT_STREQ(saved.GetStringDirect("tcam.cam0.src.k", ""), "5");
  EXPECT_FALSE(saved.PathExists("tcam.cam0.dst"));
  EXPECT_STREQ(saved.GetStringDirect("tcam.cam0.group", ""), "3");
  EXPECT_STREQ(saved.GetStringDirect("timeline.line0.name", ""), "split");
  EXPECT_STREQ(saved.GetStringDirect("timeline.line0.from.x", ""), "0.000000");
  EXPECT_STREQ(saved.GetStringDirect("audio.source0.sample", ""), "sounds/crowd.wav");
  EXPECT_STREQ(saved.GetStringDirect("grid.pos0.to.z", ""), "10");

  VTrack u;
  Load(u);
  ASSERT_EQ(u.grid.size(), 2u);
  EXPECT_EQ(u.grid[0].to[2], 10.0f);
  ASSERT_EQ(u.timelines.size(), 1u);
  EXPECT_STREQ(u.timelines[0].name.cstr(), "split");
  EXPECT_EQ(u.trackCams[0]->group, 3);
  EXPECT_EQ(u.trackCams[0]->radius, 40.0f);
  EXPECT_EQ(u.audioSources[0].pos[2], 3.0f);
  EXPECT_EQ(u.spline.GetLineCount(), 2);
  EXPECT_EQ(u.spline.GetPaintStart(), 1);
  EXPECT_EQ(u.spline.GetPaintEnd(), 2);

  // A second save of the unchanged track writes the same bytes.
  std::string first = ReadFile(dir / "special.ini");
  std::string firstSpline = ReadFile(dir / "spline.ini");
  ASSERT_TRUE(u.Save());
  EXPECT_EQ(ReadFile(dir / "special.ini"), first);
  EXPECT_EQ(ReadFile(dir / "spline.ini"), firstSpline);
}

// What the editor changes comes back: a sound source's radius, and the
// night switch both ways.
TEST_F(VTrackSpecialTest, ChangedSoundRadiusAndNightSurviveASave) {
  WriteFile(dir / "special.ini", kSpecial);
  VTrack t;
  Load(t);
  ASSERT_EQ(t.audioSources.size(), 1u);
  EXPECT_EQ(t.flags & VTrack::NIGHT, 0);
  t.audioSources[0].radius = 75.5f;
  t.flags |= VTrack::NIGHT;
  ASSERT_TRUE(t.Save());
  VTrack u;
  Load(u);
  ASSERT_EQ(u.audioSources.size(), 1u);
  EXPECT_EQ(u.audioSources[0].radius, 75.5f);
  EXPECT_NE(u.flags & VTrack::NIGHT, 0);
  u.flags &= ~VTrack::NIGHT;
  ASSERT_TRUE(u.Save());
  VTrack v;
  Load(v);
  EXPECT_EQ(v.flags & VTrack::NIGHT, 0);
}

// With dbg_car.no_splines the road is not read, and so not written back: a
// save keeps spline.ini as it was.
TEST_F(VTrackSpecialTest, RoadSkippedByNoSplinesStaysInItsFile) {
  WriteFile(dir / "special.ini", kSpecial);
  WriteFile(dir / "spline.ini", kSpline);
  QInfo settings("", QInfo::QUIET);
  const std::string noSplines = "dbg_car\n{\n  no_splines=1\n}\n";
  settings.ReadText(noSplines.data(), noSplines.size());
  VTrack t;
  t.SetMainSettings(&settings);
  Load(t);
  EXPECT_EQ(t.spline.GetLineCount(), 0);
  ASSERT_TRUE(t.Save());
  EXPECT_EQ(ReadFile(dir / "spline.ini"), kSpline);
  VTrack u;
  Load(u);
  EXPECT_EQ(u.spline.GetLineCount(), 2);
}

// Trigger lines, track cameras (springs, cubes, key frames) and waypoints as
// the editor leaves them in special.ini.
const char* kLinesAndCameras =
    "triggerline\n{\n  count=2\n"
    "  line0\n  {\n    name=tunnel\n    command=sound reverb 3\n"
    "    from\n    {\n      x=-5\n      y=0\n      z=40\n    }\n"
    "    to\n    {\n      x=5\n      y=0\n      z=40\n    }\n  }\n"
    "  line1\n  {\n    command=anicmd 2 play\n    from\n    {\n      x=1\n    }\n  }\n}\n"
    "tcam\n{\n  count=2\n"
    "  cam0\n  {\n    pos\n    {\n      x=10\n      y=4\n      z=-2\n    }\n"
    "    pos2\n    {\n      x=20\n    }\n    posdolly\n    {\n      z=30\n    }\n"
    "    rot\n    {\n      y=1.5\n    }\n    radius=75\n    group=2\n"
    "    zoom_edge=50\n    zoom_close=25\n    zoom_far=12.5\n    flags=13\n"
    "    src\n    {\n      k=40\n      mass=2\n      damping=8\n      maxdist=5\n    }\n"
    "    dst\n    {\n      k=30\n    }\n"
    "    cube\n    {\n      edge=1 2 3\n      close=4 5 6\n      far=7 8 9\n    }\n"
    "    keyframes\n    {\n      count=2\n"
    "      keyframe0\n      {\n        t=100\n        x=1\n        yaw=90\n        fov=35\n      }\n"
    "      keyframe1\n      {\n        t=180\n        x=9\n        yaw=45\n        fov=20\n      }\n    }\n"
    "    sm_profile=1\n  }\n"
    "  cam1\n  {\n    radius=30\n  }\n}\n"
    "waypoint\n{\n  count=2\n  wp0\n  {\n    pos=1 2 3\n    posdir=4 5 6\n"
    "    left=7 8 9\n    right=10 11 12\n    lon=0.5\n  }\n}\n";

void ExpectSameLinesCamerasAndWayPoints(const VTrack& a, const VTrack& b) {
  ASSERT_EQ(a.triggerLines.size(), b.triggerLines.size());
  for (size_t i = 0; i < a.triggerLines.size(); i++) {
    const VTriggerLine &x = a.triggerLines[i], &y = b.triggerLines[i];
    EXPECT_STREQ(x.command.cstr(), y.command.cstr()) << i;
    EXPECT_STREQ(x.name.cstr(), y.name.cstr()) << i;
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(x.from[c], y.from[c]) << i;
      EXPECT_EQ(x.to[c], y.to[c]) << i;
    }
    EXPECT_EQ(x.GetLengthSquared(), y.GetLengthSquared()) << i;
  }
  ASSERT_EQ(a.GetTrackCamCount(), b.GetTrackCamCount());
  for (int i = 0; i < a.GetTrackCamCount(); i++) {
    const VTrackCam &x = *a.GetTrackCam(i), &y = *b.GetTrackCam(i);
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(x.pos[c], y.pos[c]) << i;
      EXPECT_EQ(x.pos2[c], y.pos2[c]) << i;
      EXPECT_EQ(x.posDolly[c], y.posDolly[c]) << i;
      EXPECT_EQ(x.rot[c], y.rot[c]) << i;
      EXPECT_EQ(x.rot2[c], y.rot2[c]) << i;
      for (int k = 0; k < 3; k++) EXPECT_EQ(x.cube[k][c], y.cube[k][c]) << i;
    }
    EXPECT_EQ(x.radius, y.radius) << i;
    EXPECT_EQ(x.group, y.group) << i;
    EXPECT_EQ(x.zoomEdge, y.zoomEdge) << i;
    EXPECT_EQ(x.zoomClose, y.zoomClose) << i;
    EXPECT_EQ(x.zoomFar, y.zoomFar) << i;
    EXPECT_EQ(x.flags, y.flags) << i;
    for (const VSMD* s : {x.GetSourceSpring(), x.GetTargetSpring()}) {
      const VSMD* t = s == x.GetSourceSpring() ? y.GetSourceSpring() : y.GetTargetSpring();
      EXPECT_EQ(s->k, t->k) << i;
      EXPECT_EQ(s->mass, t->mass) << i;
      EXPECT_EQ(s->damping, t->damping) << i;
      EXPECT_EQ(s->maxdist, t->maxdist) << i;
    }
    ASSERT_EQ(x.GetPath()->GetKeyFrameCount(), y.GetPath()->GetKeyFrameCount()) << i;
    for (int k = 0; k < x.GetPath()->GetKeyFrameCount(); k++)
      EXPECT_EQ(0, std::memcmp(x.GetPath()->GetKeyFrame(k), y.GetPath()->GetKeyFrame(k),
                               sizeof(DAnimatedCameraKey)));
  }
  ASSERT_EQ(a.wayPoints.size(), b.wayPoints.size());
  for (size_t i = 0; i < a.wayPoints.size(); i++)
    EXPECT_EQ(0, std::memcmp(&a.wayPoints[i], &b.wayPoints[i], sizeof(VWayPoint))) << i;
}

TEST_F(VTrackSpecialTest, LinesCamerasAndWayPointsKeepTheirRecords) {
  WriteFile(dir / "special.ini", kLinesAndCameras);
  VTrack t;
  Load(t);
  ASSERT_EQ(t.triggerLines.size(), 2u);
  EXPECT_STREQ(t.triggerLines[0].command.cstr(), "sound reverb 3");
  EXPECT_STREQ(t.triggerLines[0].name.cstr(), "tunnel");
  EXPECT_FLOAT_EQ(t.triggerLines[0].GetLengthSquared(), 100.0f);
  EXPECT_TRUE(t.triggerLines[0].IsCrossed(DVector3(0, 0, 39.9f), DVector3(0, 0, 40.1f)));
  ASSERT_EQ(t.GetTrackCamCount(), 2);
  const VTrackCam& c = *t.GetTrackCam(0);
  EXPECT_EQ(c.flags, 9);  // the editor selection (4) is cleared
  EXPECT_EQ(c.pos[1], 4.0f);
  EXPECT_EQ(c.posDolly[2], 30.0f);
  EXPECT_EQ(c.rot[1], 1.5f);
  EXPECT_EQ(c.group, 2);
  EXPECT_EQ(c.zoomFar, 12.5f);
  EXPECT_EQ(c.cube[2][1], 8.0f);
  EXPECT_EQ(c.GetSourceSpring()->k, 40.0f);
  EXPECT_EQ(c.GetSourceSpring()->mass, 2.0f);
  EXPECT_EQ(c.GetTargetSpring()->k, 30.0f);
  EXPECT_EQ(c.GetTargetSpring()->maxdist, 10.0f);
  ASSERT_EQ(c.GetPath()->GetKeyFrameCount(), 2);
  EXPECT_EQ(c.GetPath()->GetKeyFrame(1)->yaw, 45.0f);
  EXPECT_EQ(c.GetAdapter()->GetShadowProfile(), 1);
  EXPECT_EQ(t.GetTrackCam(1)->flags, 0);  // a loaded camera without flags
  EXPECT_EQ(t.GetTrackCam(1)->radius, 30.0f);
  // Both adapters are on the rail, camera 0 selected by the director.
  EXPECT_EQ(t.GetRail()->GetCameraCount(), 2);
  EXPECT_EQ(t.GetDirector()->GetCurrentCamera(), c.GetAdapter());
  ASSERT_EQ(t.wayPoints.size(), 2u);
  EXPECT_EQ(t.wayPoints[0].right[2], 12.0f);
  EXPECT_EQ(t.wayPoints[0].lon, 0.5f);
  EXPECT_EQ(t.wayPoints[1].pos[0], 0.0f);

  ASSERT_TRUE(t.Save());
  QInfo saved((dir / "special.ini").string().c_str(), QInfo::QUIET);
  EXPECT_STREQ(saved.GetStringDirect("triggerline.line1.command", ""), "anicmd 2 play");
  EXPECT_STREQ(saved.GetStringDirect("tcam.cam0.cube.far", ""), "7 8 9");
  EXPECT_STREQ(saved.GetStringDirect("tcam.cam0.keyframes.keyframe0.fov", ""), "35");
  EXPECT_STREQ(saved.GetStringDirect("tcam.cam0.sm_profile", ""), "1");  // not written, kept
  EXPECT_FALSE(saved.PathExists("tcam.cam1.keyframes"));
  EXPECT_STREQ(saved.GetStringDirect("waypoint.wp0.posdir", ""), "4 5 6");

  VTrack u;
  Load(u);
  ExpectSameLinesCamerasAndWayPoints(t, u);
  const std::string first = ReadFile(dir / "special.ini");
  ASSERT_TRUE(u.Save());
  EXPECT_EQ(ReadFile(dir / "special.ini"), first);
}

// Every integer key the save writes is an integer text (a group stored as
// a float text by an older save reads back as the same group and is written
// again as an integer); a default the file did not hold is not added.
TEST_F(VTrackSpecialTest, IntegerKeysAreWrittenAsIntegers) {
  WriteFile(dir / "special.ini",
            "tcam\n{\n  count=1\n  cam0\n  {\n    group=3.000000\n    flags=1\n  }\n}\n"
            "pit\n{\n  side=2\n}\ntimeline\n{\n  point_to_point=1\n}\n"
            "gfx\n{\n  night=1\n}\n");
  VTrack t;
  Load(t);
  ASSERT_EQ(t.trackCams.size(), 1u);
  EXPECT_EQ(t.trackCams[0]->group, 3);
  t.grid.resize(2);
  t.pit.resize(1);
  t.timelines.resize(3);
  t.triggerLines.resize(1);
  t.wayPoints.resize(4);
  ASSERT_TRUE(t.SaveSpecial());

  QInfo saved((dir / "special.ini").string().c_str(), QInfo::QUIET);
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"grid.count", "2"},
      {"pit.count", "1"},
      {"pit.side", "2"},
      {"timeline.count", "3"},
      {"timeline.point_to_point", "1"},
      {"timeline.auto_return", "(none)"},
      {"triggerline.count", "1"},
      {"tcam.count", "1"},
      {"tcam.cam0.group", "3"},
      {"tcam.cam0.flags", "1"},
      {"tcam.cam0.keyframes.count", "(none)"},
      {"waypoint.count", "4"},
      {"audio.count", "(none)"},
      {"gfx.night", "1"},
  };
  for (const auto& c : cases) EXPECT_STREQ(saved.GetStringDirect(c.key, "(none)"), c.text) << c.key;

  VTrack u;
  Load(u);
  EXPECT_EQ(u.trackCams[0]->group, 3);
  EXPECT_EQ(u.trackCams[0]->flags, 1);
  EXPECT_EQ(u.pitSide, 2);
}

// A file written by hand: comments, its own order of keys, numbers as the
// author wrote them, a default stated and stale keys of an entry beyond
// the count.
const char* kHandWritten =
    "; Ringside, written by hand\n"
    "grid\n{\n  count=1\n  pos0\n  {\n    from\n    {\n      x=1.5\n      y=0\n      z=2\n    }\n"
    "    to\n    {\n      z=10\n    }\n  }\n}\n"
    "pit\n{\n  side=1\n  count=1\n  pos0\n  {\n    from\n    {\n      x=3\n    }\n  }\n"
    "  ; left from a deleted box\n  pos1\n  {\n    from\n    {\n      x=7\n    }\n  }\n}\n"
    "tcam\n{\n  ; the one camera\n  count=1\n  cam0\n  {\n    radius=40\n    group=3\n"
    "    pos\n    {\n      y=4\n    }\n  }\n}\n"
    "gfx\n{\n  sky=0.25 0.5 0.75 1\n  fog\n  {\n    mode=2\n  }\n}\n";

// The lines one file has and the other lacks (a longest-common-subsequence
// diff), in file order.
struct LineDiff {
  std::vector<std::string> removed, added;
};
LineDiff DiffLines(const std::string& before, const std::string& after) {
  auto split = [](const std::string& t) {
    std::vector<std::string> v;
    std::stringstream ss(t);
    for (std::string l; std::getline(ss, l);) v.push_back(l);
    return v;
  };
  const std::vector<std::string> a = split(before), b = split(after);
  std::vector<std::vector<int>> L(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      L[i][j] = a[i] == b[j] ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
  LineDiff d;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      i++, j++;
    } else if (j < b.size() && (i == a.size() || L[i][j + 1] >= L[i + 1][j])) {
      d.added.push_back(b[j++]);
    } else {
      d.removed.push_back(a[i++]);
    }
  }
  return d;
}

// A save changes the lines of what was edited and no other: unchanged keys
// keep their text, place and comments, defaults the file lacks are not
// added, and a key the file holds is written when its value changed (also
// to a default, or for a stale entry taken up again).
TEST_F(VTrackSpecialTest, ASaveChangesOnlyTheLinesOfAnEdit) {
  using V = std::vector<std::string>;
  const struct Case {
    const char* what;
    void (*edit)(VTrack&);
    V removed, added;
  } cases[] = {
      {"nothing", [](VTrack&) {}, {}, {}},
      {"a pit position added",
       [](VTrack& t) {
         VTrackPos p;
         p.from[0] = 1, p.from[1] = 2, p.from[2] = 3, p.to[0] = 4;
         t.pit.push_back(p);
         VTrackPos q;
         q.from[0] = 5, q.to[2] = 6;
         t.pit.push_back(q);
       },
       {"  count=1", "      x=7"},
       {"  count=3", "      x=1.000000", "      y=2.000000", "      z=3.000000", "    to", "    {",
        "      x=4.000000", "    }", "  pos2", "  {", "    from", "    {", "      x=5.000000", "    }",
        "    to", "    {", "      z=6.000000", "    }", "  }"}},
      {"a pit position at the origin over a stale one",
       [](VTrack& t) { t.pit.emplace_back(); },
       {"  count=1", "      x=7"},
       {"  count=2", "      x=0.000000"}},
      {"a grid position deleted", [](VTrack& t) { t.grid.clear(); }, {"  count=1"}, {"  count=0"}},
      {"a stated default changed",
       [](VTrack& t) { t.grid[0].from[1] = 0.5f; },
       {"      y=0"},
       {"      y=0.500000"}},
      {"a value set to its default",
       [](VTrack& t) { t.grid[0].from[0] = 0; },
       {"      x=1.5"},
       {"      x=0.000000"}},
      {"a camera's radius and group",
       [](VTrack& t) { t.trackCams[0]->radius = 55, t.trackCams[0]->group = 4; },
       {"    radius=40", "    group=3"},
       {"    radius=55.000000", "    group=4"}},
      {"a camera's spring, absent before",
       [](VTrack& t) { t.trackCams[0]->GetSourceSpring()->k = 20; },
       {},
       {"    src", "    {", "      k=20.000000", "    }"}},
      {"night", [](VTrack& t) { t.flags |= VTrack::NIGHT; }, {}, {"  night=1"}},
      {"a second camera",
       [](VTrack& t) {
         auto cam = std::make_unique<VTrackCam>(&t);
         cam->radius = 30;
         t.AddTrackCam(std::move(cam));
       },
       {"  count=1"},
       // A new camera's flags and springs are not the loader's defaults.
       {"  count=2", "  cam1", "  {", "    radius=30.000000", "    flags=1", "    src", "    {",
        "      damping=0.000000", "    }", "    dst", "    {", "      damping=0.000000", "    }", "  }"}},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "special.ini", kHandWritten);
    VTrack t;
    Load(t);
    c.edit(t);
    ASSERT_TRUE(t.SaveSpecial()) << c.what;
    // Sorted: where a brace line falls in the diff is a matter of choice.
    LineDiff d = DiffLines(kHandWritten, ReadFile(dir / "special.ini"));
    V removed = c.removed, added = c.added;
    for (V* v : {&d.removed, &d.added, &removed, &added}) std::sort(v->begin(), v->end());
    EXPECT_EQ(d.removed, removed) << c.what;
    EXPECT_EQ(d.added, added) << c.what;
  }
}

// A track without a special.ini saved unchanged gets a file that adds no
// key: a new track's file holds only what was given a value.
TEST_F(VTrackSpecialTest, AnEmptyTrackSavesAnEmptyFile) {
  VTrack t;
  Load(t);
  ASSERT_TRUE(t.SaveSpecial());
  EXPECT_EQ(ReadFile(dir / "special.ini"), "");
  t.timelines.emplace_back();
  t.timelines[0].name = "finish";
  ASSERT_TRUE(t.SaveSpecial());
  EXPECT_EQ(ReadFile(dir / "special.ini"), "timeline\n{\n  count=1\n  line0\n  {\n    name=finish\n  }\n}\n");
}

TEST_F(VTrackSpecialTest, ASecondLoadReplacesTheCamerasOnTheRail) {
  WriteFile(dir / "special.ini", kLinesAndCameras);
  VTrack t;
  Load(t);
  DDirector_Track* director = t.GetDirector();
  Load(t);
  EXPECT_EQ(t.GetTrackCamCount(), 2);
  EXPECT_EQ(t.GetRail()->GetCameraCount(), 2);
  EXPECT_EQ(t.GetDirector(), director);
  EXPECT_EQ(director->GetRailCount(), 1);
  EXPECT_EQ(director->GetRail(0), t.GetRail());
  EXPECT_EQ(director->GetCurrentCamera(), t.GetTrackCam(0)->GetAdapter());
}

TEST_F(VTrackSpecialTest, ASaveKeepsTheTracksOwnSkyColourNotTheSunsLiveOne) {
  WriteFile(dir / "special.ini", "gfx\n{\n  sky=0.25 0.5 0.75 1\n}\n");
  VTrack t;
  Load(t);
  EXPECT_EQ(t.sky[2], 0.75f) << "drawn as loaded until the sun updates";
  ASSERT_NE(t.sun, nullptr);
  // The sun writes its ambient colour into the live clear colour.
  t.sun->Update(0.1f);
  t.sky[0] = t.sky[1] = t.sky[2] = 0.5f;
  ASSERT_TRUE(t.SaveSpecial());
  QInfo saved((dir / "special.ini").string().c_str());
  EXPECT_STREQ(saved.GetStringDirect("gfx.sky", ""), "0.25 0.5 0.75 1");
}

TEST_F(VTrackSpecialTest, SaveReportsAFailedWrite) {
  VTrack t;
  t.SetDir((tmp.path() / "missing" / "folder").string().c_str());
  EXPECT_FALSE(t.SaveSpecial());
}

}  // namespace

namespace {

// The sample track's settings and road load whole.
TEST(VTrackSample, SpecialAndSplineLoad) {
  VTrack t;
  t.SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
  ASSERT_TRUE(t.LoadSpecial());
  EXPECT_EQ(t.grid.size(), 20u);  // a slot for every car the race host starts
  EXPECT_EQ(t.pit.size(), 4u);
  ASSERT_EQ(t.timelines.size(), 3u);
  EXPECT_STREQ(t.timelines[0].name.cstr(), "finish");
  EXPECT_EQ(t.trackCams.size(), 4u);
  EXPECT_EQ(t.GetRail()->GetCameraCount(), 4);
  EXPECT_EQ(t.GetTrackCam(1)->radius, 90.0f);
  EXPECT_EQ(t.GetTrackCam(1)->GetPath()->GetPeriod(), t.trackLength);
  EXPECT_EQ(t.spline.GetLineCount(), 200);
  EXPECT_EQ(t.spline.GetTriangleCount(), 398);
  EXPECT_GT(t.trackLength, 900.0f);
  EXPECT_LT(t.trackLength, 1200.0f);
  // Grid places lie on the road.
  float p[3], b[3];
  ASSERT_TRUE(t.GetSplinePos(t.trackLength * 0.5f, 0.5f, p, b));
  EXPECT_LT(std::fabs(p[1]), 2.5f);
}

// The sample track saved unchanged writes the files it read, byte for
// byte.
TEST(VTrackSample, SavedUnchangedItStaysTheSame) {
  testkit::TempDir tmp;
  const std::filesystem::path dir = tmp.path() / "ringwood";
  const std::string sample = VT_SOURCE_DIR "/data/tracks/ringwood";
  std::filesystem::create_directories(dir);
  for (const char* f : {"special.ini", "spline.ini", "pacenotes.ini"})
    std::filesystem::copy_file(sample + "/" + f, dir / f);
  VTrack t;
  t.SetDir(dir.string().c_str());
  ASSERT_TRUE(t.LoadSpecial());
  ASSERT_TRUE(t.SaveSpecial());
  for (const char* f : {"special.ini", "spline.ini"})
    EXPECT_EQ(ReadFile(dir / f), ReadFile(sample + "/" + f)) << f;
}

// The sample track's models read back: the road has two triangles per
// cross-section, the terrain two for the ground and two for each bank, and
// beside each cross-section of the road a verge and a bank on either side.
TEST(VTrackSample, ModelsReadBack) {
  struct Case {
    const char* file;
    int vertices;
  } cases[] = {{"road.dof", 200 * 6},
               {"kerbs.dof", 200 * 12},
               {"terrain.dof", 5 * 6 + 200 * 4 * 6},
               {"buildings.dof", 5 * 36}};
  for (const Case& c : cases) {
    std::string path = std::string(VT_SOURCE_DIR "/data/tracks/ringwood/") + c.file;
    QFile f(path.c_str());
    DGeode m("m");
    ASSERT_TRUE(m.ImportDOF(&f)) << c.file;
    ASSERT_EQ(m.geobs, 1) << c.file;
    EXPECT_EQ(m.geob[0]->vertices, c.vertices) << c.file;
    EXPECT_EQ(m.materials, 1) << c.file;
  }
}

}  // namespace
