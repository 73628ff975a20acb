// The value graphs: the ring keeps the last samples oldest first, delta
// graphs plot differences without a spike at the seam or at the oldest
// point, the range and extreme texts and their stagger, a flat range and
// an oversized box, the manager's four graphs with their sampling rule, and
// a graph that follows a car which leaves the scene.
#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vgraph.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

constexpr int kGraphWindowH = 600;

// The buffer has room for the most points Plot can give and is then cut to the number it returned.
// lo and hi receive the extremes of the samples and may be left out.
std::vector<VGraph::Point> GraphPlot(const VGraph& g, float* lo = nullptr, float* hi = nullptr) {
  std::vector<VGraph::Point> p(VGraph::MAX_SAMPLES);
  p.resize(size_t(g.Plot(kGraphWindowH, p.data(), lo, hi)));
  return p;
}

// The plotted value back from a point's y.
float GraphValueAt(const VGraph& g, const VGraph::Point& p) {
  // Undoes the plot's mapping: y is flipped by the window height, then the minimum lies 3 pixels
  // inside the box's far edge and the maximum height - 4 pixels from there. With a height of 104
  // and a range of -5 to 5, a point 70 pixels from the minimum is -5 + 70 / 100 * 10 = 2.
  const float canvasY = float(kGraphWindowH) - p.y;
  return g.GetMin() + (float(g.GetY() + g.GetHeight() - 3) - canvasY) / float(g.GetHeight() - 4) *
                          (g.GetMax() - g.GetMin());
}

// A global because the reader is a plain function and can carry no state. The code is added so
// that a test sees it was passed on: 4 with code 1 reads 5.
float g_graphCarValue = 0;
float GraphCarReader(const VSceneCar*, int code) {
  return g_graphCarValue + float(code);
}

class VGraphScreen : public ::testing::Test {
 protected:
  // Text positions depend on the screen scale, so the window size is fixed for each test and reset
  // afterwards for the others.
  void SetUp() override { SetScreenScaleWindow(800, 600); }
  void TearDown() override { ResetScreenScale(); }
};

}  // namespace

TEST_F(VGraphScreen, RingKeepsTheLastThousandOldestFirst) {
  VGraph g(0, VGraph::STEP);
  float v = 0;
  g.AddFloat(&v, "v", "m");
  for (int i = 0; i < 1500; i++) {
    v = float(i);
    g.Sample();
  }
  // Samples 0 to 499 were overwritten, which leaves 500 to 1499, drawn one pixel apart.
  EXPECT_EQ(g.GetCount(), 1000);
  EXPECT_FLOAT_EQ(g.GetSample(0), 500.0f);
  EXPECT_FLOAT_EQ(g.GetSample(999), 1499.0f);
  const auto p = GraphPlot(g);
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_FLOAT_EQ(p[0].x, float(g.GetX()));
  EXPECT_FLOAT_EQ(p[999].x, float(g.GetX() + 999));
}

TEST_F(VGraphScreen, SamplesAreTheSourceTimesTheFactor) {
  VGraph g(0, 0);
  int32_t n = 3;
  g.AddInt(&n, "n", "-", 10);
  g.Sample();
  EXPECT_FLOAT_EQ(g.GetSample(0), 30.0f);
  // AddValue stores a value directly, without a source or its factor.
  g.AddValue(7);
  EXPECT_EQ(g.GetCount(), 2);
  g.Remove();
  EXPECT_TRUE(g.IsFree());
  EXPECT_EQ(g.Sample(), 0) << "no source: nothing sampled";
}

TEST_F(VGraphScreen, DeltaOfARisingValueIsFlatAcrossTheSeamAndAtTheOldestPoint) {
  VGraph g(0, VGraph::DELTA);
  g.SetRange(-5, 5);
  // The ring wraps and ends up holding i = 234 to 1233, values 468 to 2466. Differences must
  // follow age and not storage order: across the seam the stored neighbours would give 468 - 2466
  // = -1998 instead of 2.
  for (int i = 0; i < 1234; i++) g.AddValue(float(i) * 2);
  const auto p = GraphPlot(g);
  ASSERT_EQ(p.size(), 999u) << "the oldest sample has no difference to plot";
  for (const auto& pt : p) ASSERT_NEAR(GraphValueAt(g, pt), 2.0f, 1e-3f);
}

TEST_F(VGraphScreen, RangeTextShowsTheExtremesOfTheSamples) {
  VGraph g(0, 0);
  for (float v : {5.0f, 2.0f, 7.0f}) g.AddValue(v);
  float lo = 0, hi = 0;
  GraphPlot(g, &lo, &hi);
  VGraph::Texts t;
  // Added after the samples, with no variable behind it, only to supply the name and unit for the
  // texts.
  g.AddFloat(nullptr, "wheel0.load", "N");
  g.SetRange(-100, 100);
  // The range text comes from the samples' extremes, lo and hi, while the max and min texts come
  // from the range set by SetRange.
  g.Layout(kGraphWindowH, lo, hi, &t);
  EXPECT_STREQ(t.rangeText.cstr(), "Range: [ 2.0000 : 7.0000 ]");
  EXPECT_STREQ(t.maxText.cstr(), "100.000 N");
  EXPECT_STREQ(t.minText.cstr(), "-100.000 N");
  EXPECT_STREQ(t.name.cstr(), "wheel0.load");
}

TEST_F(VGraphScreen, TextsOfTheSecondGraphSitOneRowInside) {
  VGraph g0(0, 0), g1(1, 0);
  VGraph::Texts t0, t1;
  g0.Layout(kGraphWindowH, 0, 0, &t0);
  g1.Layout(kGraphWindowH, 0, 0, &t1);
  // Cut to whole pixels as in the layout, or the comparison could be off by a fraction. Larger y
  // is higher here.
  const float row = float(int(ScaleToScreenY(20)));
  EXPECT_FLOAT_EQ(t0.topY - t1.topY, row) << "graph 1's max text sits a row below graph 0's";
  EXPECT_FLOAT_EQ(t1.bottomY - t0.bottomY, row) << "and its min text a row above";
  EXPECT_FLOAT_EQ(t0.topY, float(kGraphWindowH - 20) - ScaleToScreenY(20));
}

TEST_F(VGraphScreen, FlatRangeDrawsOnTheCentreInsteadOfDividingByZero) {
  VGraph g(0, 0);
  // max - min is 0, so the usual scaling would divide by zero. The two samples differ, yet both
  // must land on the centre line.
  g.SetRange(3, 3);
  g.AddValue(1);
  g.AddValue(5);
  const auto p = GraphPlot(g);
  ASSERT_EQ(p.size(), 2u);
  for (const auto& pt : p) {
    EXPECT_TRUE(std::isfinite(pt.y));
    EXPECT_FLOAT_EQ(pt.y, float(kGraphWindowH) - (float(g.GetY()) + float(g.GetHeight()) * 0.5f));
  }
}

TEST_F(VGraphScreen, WidthIsBoundedByTheRingAndANewWidthStartsAgain) {
  VGraph g(0, 0);
  g.AddValue(1);
  // 5000 is limited to MAX_SAMPLES, which is already the width, so nothing is cleared.
  g.SetSize(5000, 100);
  EXPECT_EQ(g.GetWidth(), VGraph::MAX_SAMPLES);
  EXPECT_EQ(g.GetCount(), 1) << "same width: the samples stay";
  g.SetSize(200, 100);
  EXPECT_EQ(g.GetWidth(), 200);
  EXPECT_EQ(g.GetCount(), 0);
  // A ring of 200 keeps 250 to 449 of these.
  for (int i = 0; i < 450; i++) g.AddValue(float(i));
  EXPECT_EQ(g.GetCount(), 200);
  EXPECT_FLOAT_EQ(g.GetSample(0), 250.0f);
  // A width of 0 is raised to 1, so the ring has at least one slot.
  g.SetSize(0, 100);
  EXPECT_EQ(g.GetWidth(), 1);
}

TEST(VGraph, ColoursByIndex) {
  // Index 7 has its own dark colour, 8 is white again like 0, and a negative index gives white
  // too.
  const struct {
    int index;
    uint8_t r, g, b;
  } cases[] = {{0, 255, 255, 255}, {1, 55, 255, 55},   {2, 255, 55, 55},   {3, 55, 55, 255},
               {7, 55, 55, 55},    {8, 255, 255, 255}, {-1, 255, 255, 255}};
  for (const auto& c : cases) {
    uint8_t rgb[3];
    VGraph::Colour(c.index, rgb);
    EXPECT_EQ(rgb[0], c.r) << c.index;
    EXPECT_EQ(rgb[1], c.g) << c.index;
    EXPECT_EQ(rgb[2], c.b) << c.index;
  }
}

namespace {

class VGraphManager : public ::testing::Test {
 protected:
  void SetUp() override {
    VCommandWords::ResetDefaults();
    // An empty settings file, so the manager starts without any setting from it.
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
  }
  void TearDown() override {
    // The manager goes first, while the track its scene points to and the temporary folder still
    // exist.
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
  }
  VSceneCar* AddCar() {
    // The scene takes ownership and deletes the car, so a test must not.
    auto* c = new VSceneCar();
    manager->GetScene()->AddCar(c);
    return c;
  }

  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(VGraphManager, FourGraphsSampledInOrderUpToTheFirstFree) {
  for (int i = 0; i < 4; i++) {
    VGraph* g = VGraph::GetManagerGraph(i);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetColourIndex(), i);
    EXPECT_TRUE(g->IsStep());
  }
  float a = 1, c = 3;
  VGraph::GetManagerGraph(0)->AddFloat(&a, "a", "");
  VGraph::GetManagerGraph(2)->AddFloat(&c, "c", "");  // behind a free graph 1
  // Clears the step flag that the manager's graphs start with, which makes graph 0 a frame graph.
  VGraph::GetManagerGraph(0)->SetFlags(0);
  // Graph 2 is still a step graph, so this is the call that would sample it if the loop went past
  // the free graph 1. The call with false would skip it anyway.
  VGraph::SampleManagerGraphs(true);
  EXPECT_EQ(VGraph::GetManagerGraph(0)->GetCount(), 0) << "a frame graph is not sampled by the step";
  VGraph::SampleManagerGraphs(false);
  EXPECT_EQ(VGraph::GetManagerGraph(0)->GetCount(), 1);
  EXPECT_EQ(VGraph::GetManagerGraph(2)->GetCount(), 0) << "sampling stops at the free graph 1";
  EXPECT_EQ(VGraph::PickManagerGraph(), VGraph::GetManagerGraph(1)) << "graph 0 is in use";
}

TEST_F(VGraphManager, GraphForgetsACarThatLeavesTheScene) {
  VSceneCar* car = AddCar();
  VGraph* g = VGraph::GetManagerGraph(0);
  ASSERT_NE(g, nullptr);
  g_graphCarValue = 4;
  g->AddCar(GraphCarReader, car, 1, "x", "m");
  g->Sample();
  EXPECT_FLOAT_EQ(g->GetSample(0), 5.0f);
  {
    ReportCapture quiet;
    // The car is deleted here, so a graph that kept its pointer would read freed memory at the
    // next Sample.
    ASSERT_TRUE(manager->GetScene()->RemoveCar(car));  // and deletes it
  }
  EXPECT_EQ(g->Sample(), 1) << "no sample from a car that left";
  EXPECT_FALSE(g->HasSource());
  EXPECT_EQ(g->GetCar(), nullptr);
  EXPECT_EQ(g->GetCount(), 1) << "what was sampled stays shown";
}
