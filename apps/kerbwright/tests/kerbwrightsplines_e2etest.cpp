// The road splines and ambient sounds modes in the real editor under the
// test display, driven with xdotool on a copy of the sample track: in the
// road splines mode (F5, snapping to vertices) a pick line is dragged with
// Shift and the left button, A adds it and steps to the next
// cross-section, A again adds that one; in the ambient sounds mode (F6)
// "Create source at camera" makes a new source (the offered sample, an
// empty index answer) and "Edit radius" gives it a typed radius; Shift+S
// saves, Shift+Q ends. Then spline.ini holds the two new lines on model
// corners after the sample's own, and special.ini the new source at the
// view, with everything the sample had before.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <engine/track/vtracknode.h>
#include <gtest/gtest.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <platform/os_process.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include "edittrack.h"
#include "picking.h"
#include "support/editorrun.h"
#include "support/inidiff.h"
#include "support/trackscene.h"
#include "support/xdo.h"

namespace {

using editorrun::kSample;
using editorrun::kTitle;

// Centres of operation buttons 0 and 3 (first column) in the layout of the
// shipped kerbwright.ini.
const int kSplinesOp0[] = {619, 214};
const int kSplinesOp3[] = {619, 322};

DVector3 SplinesPoint(const QInfo& ini, const std::string& path) {
  float v[3] = {0, 0, 0};
  ini.GetFloats(path.c_str(), 3, v);
  return DVector3(v[0], v[1], v[2]);
}

// Whether p is a corner of one of the track's models (within rounding of
// the file's six decimals).
bool IsModelCorner(const EditTrack& track, const DVector3& p) {
  for (int i = 0; i < track.GetNodeCount(); i++) {
    const DGeode* m = track.GetNode(i)->geode;
    for (int g = 0; m && g < m->geobs; g++) {
      const DGeob* geob = m->geob[g];
      for (int k = 0; geob && geob->vertex && k < geob->vertices; k++) {
        const float* v = geob->vertex + 3 * k;
        if (std::fabs(v[0] - p.x) < 1e-3f && std::fabs(v[1] - p.y) < 1e-3f && std::fabs(v[2] - p.z) < 1e-3f)
          return true;
      }
    }
  }
  return false;
}

TEST(KerbwrightSplinesE2E, SplineLinesAndSourcePlacedWithMouseAndKeysAreSaved) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  QInfo before("kerbwright.ini", 0);
  float view[7] = {};
  ASSERT_TRUE(before.GetFloats("settings.transform", 7, view));

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));

  // Road splines: the pick line (snapped to model corners), then A twice.
  xdo::Keys({"F5"});
  editorrun::DragPickLine({{230, 300}, {260, 330}, {290, 360}});
  xdo::Keys({"a", "a"});

  // Ambient sounds: a new source at the view with the offered sample, then
  // its radius typed in (the prompt's text is selected whole).
  xdo::Keys({"F6"});
  xdo::ClickIn(kTitle, kSplinesOp0[0], kSplinesOp0[1]);
  xdo::Keys({"Return"});
  xdo::Keys({"Return"});
  xdo::ClickIn(kTitle, kSplinesOp3[0], kSplinesOp3[1]);
  xdo::Keys({"4", "5", "Return"});

  xdo::Keys({"shift+s"});
  xdo::Keys({"Return"});
  int code = -1;
  ASSERT_NO_FATAL_FAILURE(editorrun::QuitEditor(program, &code));
  EXPECT_EQ(code, 0);

  // spline.ini: the sample's 200 lines as they were, then the two new ones.
  QInfo original((kSample + "/spline.ini").c_str(), 0), spline("data/tracks/ringwood/spline.ini", 0);
  const int lines = original.GetInt("lines.count");
  ASSERT_EQ(spline.GetInt("lines.count"), lines + 2) << "the two lines were not added";
  for (int i : {0, lines / 2, lines - 1}) {
    const std::string key = "line" + std::to_string(i) + ".cp0";
    EXPECT_NEAR((SplinesPoint(spline, key) - SplinesPoint(original, key)).Length(), 0, 1e-4) << key;
  }
  TrackScene scene;
  EditTrack track;
  scene.Hold(track);
  track.SetDir(kSample.c_str());
  ASSERT_TRUE(track.Load());
  const std::string first = "line" + std::to_string(lines), second = "line" + std::to_string(lines + 1);
  const DVector3 a0 = SplinesPoint(spline, first + ".cp0"), a1 = SplinesPoint(spline, first + ".cp1");
  const DVector3 b0 = SplinesPoint(spline, second + ".cp0"), b1 = SplinesPoint(spline, second + ".cp1");
  EXPECT_GT((a1 - a0).Length(), 1.0f) << "the pick line was not dragged";
  EXPECT_TRUE(IsModelCorner(track, a0)) << "the picked line does not start on a model corner";
  EXPECT_TRUE(IsModelCorner(track, a1));
  EXPECT_TRUE(IsModelCorner(track, b0)) << "the next cross-section is no model corner";
  EXPECT_TRUE(IsModelCorner(track, b1));
  EXPECT_GT((b0 - a0).Length(), 0.001f) << "the search did not move on";
  EXPECT_FLOAT_EQ(spline.GetFloat((second + ".long_grip").c_str()), 1.0f);

  // special.ini: one more source at the view, with the offered sample and
  // the typed radius; nothing else lost.
  const std::string saved = "data/tracks/ringwood/special.ini";
  QInfo special((kSample + "/special.ini").c_str(), 0), ini(saved.c_str(), 0);
  const int sources = special.GetInt("audio.count");
  EXPECT_EQ(inidiff::Losses(kSample + "/special.ini", saved),
            std::vector<std::string>{"audio.count: " + std::to_string(sources) + " -> " +
                                     std::to_string(sources + 1)});
  ASSERT_EQ(ini.GetInt("audio.count"), sources + 1) << "no source was added";
  const std::string src = "audio.source" + std::to_string(sources);
  char sample[64] = "";
  ini.GetString((src + ".sample").c_str(), sample);
  EXPECT_STREQ(sample, "ambient.wav");
  EXPECT_FLOAT_EQ(ini.GetFloat((src + ".radius").c_str()), 45.0f);
  const DVector3 pos = SplinesPoint(ini, src + ".pos");
  EXPECT_NEAR(pos.x, view[0], 0.01f);
  EXPECT_NEAR(pos.y, view[1], 0.01f);
  EXPECT_NEAR(pos.z, view[2], 0.01f);
}

}  // namespace
