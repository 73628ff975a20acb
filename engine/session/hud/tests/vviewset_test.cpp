// HUD views without a display: loading views.ini (slots, gaps, the element
// cap, the screen conversion on one to three monitors, the reports) and the
// value pipeline of the elements (variables of a car, of the scene's hooks
// and of a live-data packet; curve, clamps, factor, inversion, hold,
// flashing; needle angles, bar offsets and the texts).
#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <dynel/psamplehold.h>
#include <tessel/qcurve.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// Binary mode keeps each "\n" as one byte on every platform. The temporary stream closes at the
// end of the statement, so the file is complete before the next line loads it.
void Write(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// A car whose HUD variables are set by hand.
class FakeCar : public VSceneCar {
 public:
  // A code that was not set reads as 0, so a test fills in just the variables it looks at.
  float GetViewValue(int code) const override {
    auto it = values.find(code);
    return it == values.end() ? 0.0f : it->second;
  }
  // Keyed by the VViewElt::VAR_ codes. The elements read it through the car at each call, so a
  // value set after Load counts at the next read.
  std::map<int, float> values;
};

// One element "views.view0.elt0" of the given keys.
std::string OneElement(const std::string& keys) {
  // The keys are lines joined by "\n" without a trailing one. The nesting gives the element the
  // path "views.view0.elt0", which the expected reports quote.
  return "views\n{\n view0\n {\n  name=test\n  elt0\n  {\n" + keys + "\n  }\n }\n}\n";
}

// The time in ms that ViewClock hands to QTimer. It is shared by the whole program, so a test sets
// it before it loads anything that flashes.
uint32_t g_viewNow = 0;
uint32_t ViewClock() {
  return g_viewNow;
}

// A working folder whose vorta.ini gives the manager a resolution of W x H
// on M monitors; the manager is made (not created) only where a test asks.
class VViewSetTest : public ::testing::Test {
 protected:
  // A window of the virtual screen's own size gives a scale of 1, so sizes come out as written in
  // the file unless a test makes a manager with another resolution.
  void SetUp() override { SetScreenScaleWindow(800, 600); }
  // The set goes before the manager. The hooks, the clock and the screen scale outlive the
  // fixture, so each is put back or the next test would inherit it.
  void TearDown() override {
    set.reset();
    manager.reset();
    VViewSet::Hooks() = VViewSceneHooks();
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }
  // The file must be written before the manager is constructed. The new manager is built before
  // the assignment drops the old one, so a test that already has one resets it first, and the set
  // before that.
  void MakeManager(int w, int h, int monitors) {
    Write("vorta.ini", "resolution\n{\n width=" + std::to_string(w) + "\n height=" + std::to_string(h) +
                           "\n monitors=" + std::to_string(monitors) + "\n}\n");
    manager = std::make_unique<VManager>(0);
  }
  // Loads text as views.ini into a set of car (may be null).
  VViewSet* Load(const std::string& text, VSceneCar* car = nullptr) {
    // Each call overwrites views.ini and replaces the set, so pointers from an earlier Elt() or
    // GetView() are dead afterwards.
    Write("views.ini", text);
    set = std::make_unique<VViewSet>(car);
    // Comes before set->Load() because loading uses all three: the folder completes a map's file
    // name ("./nowhere.crv"), the name ends up in reports ("[Sample]"), and the vector is
    // subtracted from cockpit positions.
    if (car) set->SetCarInfo(".", "Sample", DVector3(0.1f, 0.2f, 0.3f));
    QInfo info("views.ini", QInfo::QUIET);
    set->Load(&info);
    return set.get();
  }
  // Null when there is no set, view or element. Call it again after each Load instead of keeping
  // the pointer.
  VViewElt* Elt(int view = 0, int i = 0) const {
    VView* v = set ? set->GetView(view) : nullptr;
    return v ? v->GetElement(i) : nullptr;
  }

  // Declared first so that it is destroyed last, after the set and the manager that were made from
  // its files.
  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VViewSet> set;
};

}  // namespace

// --- Loading -------------------------------------------------------------------

TEST_F(VViewSetTest, ViewsKeepTheOrderFoundAndElementsStopAtTheFirstGap) {
  // The views here are 0 and 2, the elements 0, 1 and 3. A missing view number is skipped and the
  // later views move up, while a missing element number ends the list.
  Load(
      "views\n{\n view0\n {\n  name=first\n  elt0\n  {\n   type=static\n  }\n  elt1\n  {\n   type=static\n  "
      "}\n"
      "  elt3\n  {\n   type=static\n  }\n }\n view2\n {\n  name=third\n }\n}\n");
  // ASSERT, because the lines below dereference both views.
  ASSERT_EQ(set->GetViewCount(), 2);
  EXPECT_STREQ(set->GetView(0)->GetName(), "first");
  EXPECT_STREQ(set->GetView(1)->GetName(), "third") << "view 2 fills slot 1, the cockpit slot";
  EXPECT_EQ(set->GetView(0)->GetElementCount(), 2) << "elt3 is behind the gap";
  EXPECT_EQ(set->GetView(1)->GetElementCount(), 0);
  EXPECT_EQ(set->GetView(2), nullptr);

  // A file with only view 1 gives a set whose first view is that one.
  Load("views\n{\n view1\n {\n  name=only\n }\n}\n");
  ASSERT_EQ(set->GetViewCount(), 1);
  EXPECT_STREQ(set->GetView(0)->GetName(), "only");
}

TEST_F(VViewSetTest, AViewKeepsAHundredElementsAndReportsHowManyWereDefined) {
  std::string text = "views\n{\n view0\n {\n";
  // Three more than the limit, so the report's count of defined elements (103) differs from the
  // number kept (100).
  for (int i = 0; i < 103; i++)
    text += "  elt" + std::to_string(i) + "\n  {\n   type=static\n   image=a.tga\n  }\n";
  text += " }\n}\n";
  FakeCar car;
  ReportCapture rc;
  Load(text, &car);
  EXPECT_EQ(set->GetView(0)->GetElementCount(), VView::MAX_ELEMENTS);
  EXPECT_TRUE(
      rc.Warned("VView:Load(); too many elements defined in views.ini (103); maxed out at 100 elements "
                "[Sample]"))
      << rc.All();
  // One report for the whole view, not one for each of the three dropped elements.
  EXPECT_EQ(rc.Count("too many elements"), 1);
}

TEST_F(VViewSetTest, ANewElementAndTheKeyDefaults) {
  // The constructor's limits (-99999 and 99999) are not those of a loaded element: the key
  // defaults checked below replace them with -86400000 and 86400000.
  VViewElt fresh(nullptr);
  EXPECT_EQ(fresh.kind, 0);
  EXPECT_EQ(fresh.min, -99999);
  EXPECT_EQ(fresh.max, 99999);
  EXPECT_EQ(fresh.factor, 1);
  EXPECT_EQ(fresh.digits, 1);
  EXPECT_EQ(fresh.normal[2], 1);

  MakeManager(800, 600, 1);
  Load(OneElement("type=digital\nvar=rpm\nimage=d.tga"));
  VViewElt* e = Elt();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, VViewElt::DIGITAL);
  EXPECT_EQ(e->min, -86400000.0f);
  EXPECT_EQ(e->max, 86400000.0f);
  EXPECT_EQ(e->minValue, -86400000.0f);
  EXPECT_EQ(e->maxValue, 86400000.0f);
  EXPECT_EQ(e->srcCharWid, 10);
  EXPECT_EQ(e->srcCharHgt, 10);
  EXPECT_EQ(e->digits, 1);
  EXPECT_EQ(e->format, VViewElt::FMT_SIMPLE);
  EXPECT_EQ(e->var, VViewElt::VAR_RPM);
  EXPECT_EQ(e->GetSampleHold(), nullptr);
  EXPECT_EQ(e->GetCurve(), nullptr);

  // char_dx follows char_wid unless given; both scale with the window.
  Load(OneElement("type=digital\nvar=gear\nimage=d.tga\nchar_wid=20\nchar_hgt=30\nformat=float_1\ndigits=4"));
  // The window scale is 1 here, so 20 stays 20, and charDx takes the same 20 because char_dx is
  // not given.
  EXPECT_FLOAT_EQ(Elt()->charWid, 20);
  EXPECT_FLOAT_EQ(Elt()->charDx, 20);
  EXPECT_FLOAT_EQ(Elt()->charHgt, 30);
  EXPECT_EQ(Elt()->format, VViewElt::FMT_FLOAT_1);
  EXPECT_EQ(Elt()->digits, 4);
}

TEST_F(VViewSetTest, BadTypesVariablesFormatsMapsAndImagesAreReported) {
  // The capture collects over all the loads of this test, so each expected text has to be distinct
  // enough not to match a report of an earlier step.
  ReportCapture rc;
  Load(OneElement("type=Angular\nimage=n.tga"));
  // Type names are case-sensitive: "Angular" is not "angular", and the element falls back to a
  // static one.
  EXPECT_EQ(Elt()->kind, VViewElt::STATIC);
  EXPECT_TRUE(rc.Warned("VViewElt; unkown type 'Angular' [views.view0.elt0]")) << rc.All();

  // Variable names are case-sensitive too. The element still loads; it reports the name and then
  // reads 0.
  Load(OneElement("type=angular\nimage=n.tga\nvar=RPM"));
  EXPECT_EQ(Elt()->var, VViewElt::VAR_UNKNOWN);
  EXPECT_TRUE(rc.Warned("VViewElt: unknown variable 'RPM'"));
  EXPECT_TRUE(rc.Warned("VView: unknown variable 'RPM'"));
  EXPECT_EQ(Elt()->ReadVariable(), 0);

  Load(OneElement("type=digital\nimage=d.tga\nvar=gear\nformat=hex"));
  EXPECT_EQ(Elt()->format, VViewElt::FMT_SIMPLE);
  EXPECT_TRUE(rc.Warned("VViewElt: format 'hex' not recognized; using 'simple'"));

  FakeCar car;
  // The car is needed for its folder, which goes in front of the map's name. A missing curve file
  // leaves the element without a curve.
  Load(OneElement("type=angular\nimage=n.tga\nvar=rpm\nmap=nowhere.crv"), &car);
  EXPECT_EQ(Elt()->GetCurve(), nullptr);
  EXPECT_TRUE(rc.Warned("views.view0.elt0.map: file (./nowhere.crv) not found")) << rc.All();

  Load(OneElement("type=static"));
  EXPECT_TRUE(rc.Warned("views.view0.elt0.image is empty; need an image (in views.ini)")) << rc.All();
}

TEST_F(VViewSetTest, TwoDimensionalElementsLandOnTheMiddleMonitor) {
  // W x H = 1200 x 600 on one to three monitors; an element at x = 400
  // (the virtual screen's middle) with a pivot and a horizontal bar.
  const std::string keys =
      "type=angular\nimage=n.tga\nvar=rpm\nx=400\ny=300\nwidth=80\nheight=60\npivot_x=40\npivot_y=30";
  // In x the factor is 1200 / 800 / monitors: 1.5, 0.75 and 0.5. Width 80 becomes 120, 60 and 40,
  // and pivot 40 becomes 60, 30 and 20. Only three monitors add a shift, of one monitor's width:
  // 400 * 0.5 + 400 = 600. With two, x = 300 is the middle of the left one. In y the factor is 600
  // / 600 = 1.
  struct Case {
    int monitors;
    float x, width, pivotX;
  } cases[] = {
      {1, 600, 120, 60},
      {2, 300, 60, 30},
      // 1200·400/800/3 + 1200/3: the middle of the middle monitor.
      {3, 600, 40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitors);
    set.reset();
    manager.reset();
    MakeManager(1200, 600, c.monitors);
    Load(OneElement(keys));
    VViewElt* e = Elt();
    EXPECT_FLOAT_EQ(e->x, c.x);
    EXPECT_FLOAT_EQ(e->y, 300);
    EXPECT_FLOAT_EQ(e->width, c.width);
    EXPECT_FLOAT_EQ(e->height, 60);
    // The pivot is a distance inside the element: it shrinks with it.
    EXPECT_FLOAT_EQ(e->pivotX, c.pivotX);
    EXPECT_FLOAT_EQ(e->pivotY, 30);
  }
  // Bar offsets: horizontal ones in x units, vertical ones in y units;
  // scale and offset apply after the conversion.
  set.reset();
  manager.reset();
  // Here the x factor is 1600 / 800 / 2 = 1 and the y factor is 300 / 600 = 0.5, so the two
  // orientations give different results.
  MakeManager(1600, 300, 2);
  Load(
      OneElement("type=linear\nimage=b.tga\nvar=rpm\norientation=h\nmin_offset=-80\nmax_offset=80\nx=100\n"
                 "scale\n{\nx=2\n}\noffset\n{\nx=5\n}\nwidth=10"));
  EXPECT_TRUE(Elt()->flags & VViewElt::HORIZONTAL);
  // The scale of x = 2 reaches the position and the width (10 becomes 20) but not the bar offsets.
  EXPECT_FLOAT_EQ(Elt()->minOffset, -80);
  EXPECT_FLOAT_EQ(Elt()->maxOffset, 80);
  EXPECT_FLOAT_EQ(Elt()->x, 2 * 100 + 5);
  EXPECT_FLOAT_EQ(Elt()->width, 20);
  Load(OneElement("type=linear\nimage=b.tga\nvar=rpm\norientation=v\nmin_offset=-60\nmax_offset=60"));
  EXPECT_FALSE(Elt()->flags & VViewElt::HORIZONTAL);
  // 60 * 0.5: a vertical bar takes the y factor.
  EXPECT_FLOAT_EQ(Elt()->maxOffset, 30);
}

TEST_F(VViewSetTest, CockpitElementsStayInMetresAndMoveWithTheCentreOfGravity) {
  // With three monitors a conversion to pixels would change every number, so unchanged metres show
  // that is3d skips it.
  MakeManager(1200, 600, 3);
  FakeCar car;
  Load(OneElement("type=static\nimage=a.tga\nis3d=1\nx=1\ny=2\nz=3\nwidth=0.5"), &car);
  EXPECT_TRUE(Elt()->Is3D());
  // 1 - 0.1: the vector given to SetCarInfo is taken off each axis. The width is a size and is not
  // shifted.
  EXPECT_FLOAT_EQ(Elt()->x, 0.9f);
  EXPECT_FLOAT_EQ(Elt()->y, 1.8f);
  EXPECT_FLOAT_EQ(Elt()->z, 2.7f);
  EXPECT_FLOAT_EQ(Elt()->width, 0.5f);
  // Without a car there is no shift.
  Load(OneElement("type=static\nimage=a.tga\nis3d=1\nx=1\ny=2\nz=3"));
  EXPECT_FLOAT_EQ(Elt()->x, 1);
}

// --- Values -------------------------------------------------------------------

TEST_F(VViewSetTest, ThePipelineCurveClampsFactorAndInversion) {
  FakeCar car;
  // A straight line of slope 10 from (0, 0) to (10, 100). Past its last point the curve holds 100,
  // as the input 20 shows.
  Write("gain.crv",
        "curve\n{\n points=2\n point0\n {\n  x=0\n  y=0\n }\n point1\n {\n  x=10\n  y=100\n }\n}\n");
  // The order is curve, min_value/max_value, factor, then min/max. In the last row 9 becomes 90 on
  // the curve, is cut to 80, and times 0.5 gives 40. With min_value/max_value the 7 is cut to 5
  // before the factor, giving 50; with min/max the product 70 is cut to 1. Inverting 0 gives 99999
  // instead of a division, and max still applies to that.
  struct Case {
    const char* keys;
    float input;
    float value;
  } cases[] = {
      {"factor=2", 3, 6},
      {"factor_inv=4\nfactor=100", 2, 0.5f},  // factor is not read
      {"min_value=0\nmax_value=5\nfactor=10", 7, 50},
      {"min=-1\nmax=1\nfactor=10", 7, 1},
      {"invert=1", 4, 0.25f},
      {"invert=1", 0, 99999},
      {"invert=1\nmax=500", 0, 500},
      {"map=gain.crv", 5, 50},
      {"map=gain.crv", 20, 100},
      {"map=gain.crv\nmax_value=80\nfactor=0.5", 9, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Load(OneElement(std::string("type=angular\nimage=n.tga\nvar=throttle\n") + c.keys), &car);
    car.values[VViewElt::VAR_THROTTLE] = c.input;
    EXPECT_FLOAT_EQ(Elt()->GetValue(), c.value);
  }
  // factor_inv 3.6: speeds in m/s shown as km/h.
  Load(OneElement("type=digital\nimage=d.tga\nvar=velocity\nfactor_inv=0.2777778"), &car);
  car.values[VViewElt::VAR_VELOCITY] = 10;
  EXPECT_NEAR(Elt()->GetValue(), 36, 1e-3);
}

TEST_F(VViewSetTest, NeedleAnglesAndBarOffsets) {
  FakeCar car;
  Load(OneElement("type=angular\nimage=n.tga\nvar=rpm\nmin_angle=120\nmax_angle=-120\nmin_value=0\n"
                  "max_value=8000"),
       &car);
  // The angle runs linearly from min_angle to max_angle, which may lie below it: 4000 is half the
  // range, so 120 + 0.5 * (-240) = 0. Inputs outside the value range stop at the nearer end.
  struct {
    float rpm, angle;
  } needle[] = {{0, 120}, {8000, -120}, {4000, 0}, {-50, 120}, {9000, -120}};
  for (const auto& c : needle) {
    car.values[VViewElt::VAR_RPM] = c.rpm;
    EXPECT_FLOAT_EQ(Elt()->GetAngle(), c.angle) << c.rpm;
  }
  Load(OneElement("type=angular\nimage=n.tga\nvar=rpm\nmin_angle=120\nmax_angle=-120\nmin_value=10\n"
                  "max_value=10"),
       &car);
  // With min_value equal to max_value there is no span to divide by, and the angle is 0.
  EXPECT_EQ(Elt()->GetAngle(), 0) << "an empty value range";
  Load(OneElement(
           "type=linear\nimage=b.tga\nvar=rpm\nmin_offset=-10\nmax_offset=30\nmin_value=0\nmax_value=100\n"
           "is3d=1"),
       &car);
  car.values[VViewElt::VAR_RPM] = 25;
  // A quarter of the range: -10 + 0.25 * 40 = 0. With is3d the offsets stay as written.
  EXPECT_FLOAT_EQ(Elt()->GetOffset(), 0);
  car.values[VViewElt::VAR_RPM] = 100;
  EXPECT_FLOAT_EQ(Elt()->GetOffset(), 30);
}

TEST_F(VViewSetTest, SampleAndHoldTakesTheValueOncePerPeriod) {
  FakeCar car;
  Load(OneElement("type=digital\nimage=d.tga\nvar=gear\nsample_hold=100"), &car);
  ASSERT_NE(Elt()->GetSampleHold(), nullptr);
  // The key is in ms, the period in seconds.
  EXPECT_FLOAT_EQ(Elt()->GetSampleHold()->period, 0.1f);
  car.values[VViewElt::VAR_GEAR] = 3;
  set->Update(0.001f);  // the first step takes it (remaining time below 0)
  EXPECT_EQ(Elt()->GetValue(), 3);
  car.values[VViewElt::VAR_GEAR] = 4;
  // 99 ms after the value was taken, still inside the 100 ms period.
  for (int i = 0; i < 99; i++) set->Update(0.001f);
  EXPECT_EQ(Elt()->GetValue(), 3) << "held";
  // Three steps instead of one, because sums of 0.001f are not exact; 102 ms are past the period
  // whichever way the rounding falls.
  for (int i = 0; i < 3; i++) set->Update(0.001f);
  EXPECT_EQ(Elt()->GetValue(), 4);
}

TEST_F(VViewSetTest, AFlashingValueIsOnInTheFirstHalfOfEachPeriod) {
  QTimer::SetClock(ViewClock);
  g_viewNow = 1000;
  FakeCar car;
  Load(OneElement("type=static\nimage=a.tga"), &car);
  Load(OneElement("type=digital\nimage=d.tga\nvar=abs_active\nflash_duration=500"), &car);
  car.values[VViewElt::VAR_ABS_ACTIVE] = 1;
  // This first non-zero read starts the flash timer, so it must happen before the clock moves: the
  // table counts its ms from here.
  EXPECT_EQ(Elt()->GetValue(), 1) << "starts on";
  // Half of 500 is 250, still on at 250 and off from 251 through 500. The next period shows from
  // 501, and 752 is in its second half.
  struct {
    int ms;
    float shown;
  } cases[] = {{100, 1}, {250, 1}, {251, 0}, {499, 0}, {500, 0}, {501, 1}, {600, 1}, {752, 0}};
  const uint32_t start = g_viewNow;
  for (const auto& c : cases) {
    g_viewNow = start + uint32_t(c.ms);
    EXPECT_EQ(Elt()->GetValue(), c.shown) << c.ms;
  }
  // A zero stops the timer; the next non-zero value starts on again.
  car.values[VViewElt::VAR_ABS_ACTIVE] = 0;
  EXPECT_EQ(Elt()->GetValue(), 0);
  g_viewNow += 300;
  car.values[VViewElt::VAR_ABS_ACTIVE] = 1;
  EXPECT_EQ(Elt()->GetValue(), 1);
}

TEST_F(VViewSetTest, TextsOfTimeAndDigitalElements) {
  // FormatDigital and FormatTimeText are given no size, so the buffer must hold MAX_TEXT bytes.
  char t[VViewElt::MAX_TEXT];
  // digits is a least width, padded with blanks: it counts the point and decimal of float_1, and
  // longer numbers are not cut. Simple numbers lose their fraction (7.9 gives 7). FMT_TIME lets
  // minutes pass 59: 3723456 ms is 62 minutes and 3456 ms. Time of day takes minutes: 754.5 is 12
  // * 60 + 34, the half dropped.
  struct {
    int format, digits;
    float value;
    const char* text;
  } cases[] = {
      {VViewElt::FMT_RELATIVE_TIME, 1, -1500, "- 0:01.500"},
      {VViewElt::FMT_RELATIVE_TIME, 1, 65432, "+ 1:05.432"},
      {VViewElt::FMT_TIME, 1, 3723456, "62:03.456"},
      {VViewElt::FMT_SIMPLE, 3, 7.9f, "  7"},
      {VViewElt::FMT_SIMPLE, 1, -2, "-2"},
      {VViewElt::FMT_FLOAT_1, 5, 3.14f, "  3.1"},
      {VViewElt::FMT_TIME_OF_DAY, 1, 754.5f, "12:34"},
      // Beyond the integers: cut to the largest, never undefined.
      {VViewElt::FMT_SIMPLE, 1, 1e20f, "2147483520"},
  };
  for (const auto& c : cases) {
    VViewElt::FormatDigital(c.format, c.digits, c.value, t);
    EXPECT_STREQ(t, c.text) << c.value;
  }
  VViewElt::FormatTimeText(3723456, t);
  EXPECT_STREQ(t, "02:03:456") << "minutes wrap at an hour";
  VViewElt::FormatTimeText(0, t);
  // Zero stands for no time and shows as dashes.
  EXPECT_STREQ(t, "--:--:--");
  // A huge digit count is cut to the text buffer.
  VViewElt::FormatDigital(VViewElt::FMT_SIMPLE, 1000000, 1, t);
  // Strictly less, which leaves room for the terminating zero.
  EXPECT_LT(std::strlen(t), size_t(VViewElt::MAX_TEXT));
}

TEST_F(VViewSetTest, TimeElementsReadSomeVariablesDirectly) {
  FakeCar car;
  Load(OneElement("type=time\nvar=velocity_wc\nfactor=1000\nmax=100"), &car);
  car.values[VViewElt::VAR_VELOCITY_WC] = -12.7f;
  // The fraction is cut towards zero. Through the pipeline the same input gives 12.7 * 1000 =
  // 12700, which max cuts to 100.
  EXPECT_EQ(Elt()->GetIntValue(), -12) << "signed, without factor or clamp";
  EXPECT_EQ(Elt()->GetValue(), 100) << "the pipeline takes the magnitude, the factor and the clamp";
  Load(OneElement("type=time\nvar=throttle\nfactor=1000"), &car);
  car.values[VViewElt::VAR_THROTTLE] = 0.5f;
  EXPECT_EQ(Elt()->GetIntValue(), 500) << "others pass the pipeline";
  Load(OneElement("type=time\nvar=throttle\nfactor=1000"));
  EXPECT_EQ(Elt()->GetIntValue(), 0) << "no car";
}

TEST_F(VViewSetTest, ValuesBeyondTheIntegersAndNumbersThatAreNotFinite) {
  FakeCar car;
  ReportCapture rc;
  // A file's own wide clamps let a value past the int range through: its
  // integer is cut to the largest, never undefined.
  Load(OneElement("type=time\nvar=throttle\nfactor=1e30\nmin=-1e38\nmax=1e38\nmax_value=1e38"), &car);
  car.values[VViewElt::VAR_THROTTLE] = 1e6f;
  // 1e6 * 1e30 = 1e36 passes max = 1e38. The integer is then cut to 2147483520, the largest float
  // below 2^31, as 2^31 itself would not fit an int.
  EXPECT_EQ(Elt()->GetIntValue(), 2147483520);
  car.values[VViewElt::VAR_THROTTLE] = -1e6f;
  EXPECT_EQ(Elt()->GetIntValue(), -2147483520);
  Load(OneElement("type=time\nvar=rpm"), &car);
  car.values[VViewElt::VAR_RPM] = -3e20f;
  // A time element reads rpm directly, around the pipeline: the default min would have stopped it
  // at -86400000.
  EXPECT_EQ(Elt()->GetIntValue(), -2147483520);
  // Numbers that are not finite are refused with a report; the default stays.
  Load(OneElement("type=linear\nvar=throttle\nmin=-inf\nmax=1e39\nfactor=nan"), &car);
  EXPECT_EQ(Elt()->min, -86400000.0f);
  EXPECT_EQ(Elt()->max, 86400000.0f);
  EXPECT_EQ(Elt()->factor, 1.0f);
  Load(OneElement("type=linear\nvar=throttle\nfactor_inv=1e-45"), &car);
  EXPECT_EQ(Elt()->factor, 1.0f) << "an inverse too small for a float factor";
  EXPECT_TRUE(rc.Warned("VViewElt: views.view0.elt0.max is not a finite number; using 8.64e+07")) << rc.All();
}

TEST_F(VViewSetTest, ScenePartsAndControlsFeedTheirVariables) {
  MakeManager(800, 600, 1);
  FakeCar car;
  // A reference to the shared hooks, so the assignments below last until TearDown replaces them.
  // Hooks left unset, such as those behind besttime and timediff_rear, give 0.
  VViewSceneHooks& h = VViewSet::Hooks();
  h.lapTime = [](const VSceneCar*) { return 61000; };
  h.gapAhead = [](const VSceneCar*) { return -800; };
  h.racePosition = [](const VSceneCar*) { return 2; };
  // Only type 35 answers 1, so indicator_right is on while indicator_left stays 0.
  h.control = [](int type) { return type == 35 ? 1.0f : 0.0f; };
  // The hook gives seconds and the variable is in minutes: 46800 / 60 = 780.
  h.timeOfDay = []() { return 3600.0f * 13; };
  struct {
    const char* var;
    float value;
  } cases[] = {{"laptime", 61000},       {"besttime", 0},
               {"timediff_front", -800}, {"timediff_rear", 0},
               {"raceposition", 2},      {"indicator_left", 0},
               {"indicator_right", 1},   {"time_of_day", 780},
               {"brake_balance", 0},     {"lap", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    Load(OneElement(std::string("type=digital\nimage=d.tga\nvar=") + c.var), &car);
    EXPECT_NEAR(Elt()->ReadVariable(), c.value, 0.01f);
  }
  // With the manager a set without a car shows no lap time.
  Load(OneElement("type=digital\nimage=d.tga\nvar=laptime"));
  EXPECT_EQ(Elt()->ReadVariable(), 0);
}

TEST_F(VViewSetTest, ASetWithoutACarReadsTheLiveDataPacket) {
  // All zero at first, so a variable whose bytes are not set below reads 0.
  uint8_t packet[VViewSet::LIVE_DATA_BYTES] = {};
  auto putInt = [&](int off, int32_t v) {
    // Lowest byte first, whatever the machine's own order. The shift works on the unsigned value,
    // so negative numbers keep their bit pattern.
    for (int i = 0; i < 4; i++) packet[off + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  // Copies the float's bits into the packet; a cast would convert the number instead.
  auto putFloat = [&](int off, float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    putInt(off, int32_t(b));
  };
  // Nearly every field gets its own value, so a read at a wrong offset shows. velocity and
  // gearbox_vel share one field, the 41.5 at offset 16.
  putInt(8, 3);
  putFloat(12, 6500);
  putFloat(16, 41.5f);
  putFloat(24, 1.25f);
  putInt(32, 4);
  putInt(44, 1500);
  putInt(60, 83000);
  // Three flag bits are set, matching the three flag variables expected to be on: indicator_left,
  // lights and speed_limiter. The bit of indicator_right stays clear.
  putInt(68, 0x1 | 0x4 | 0x10);
  putFloat(88, 0.75f);
  putInt(96, 7);
  struct {
    const char* var;
    float value;
  } cases[] = {{"gear", 3},
               {"rpm", 6500},
               {"velocity", 41.5f},
               {"gearbox_vel", 41.5f},
               {"gforce_lat", 1.25f},
               {"raceposition", 4},
               {"timediff_front", 1500},
               {"laptime", 83000},
               {"indicator_left", 1},
               {"indicator_right", 0},
               {"lights", 1},
               {"speed_limiter", 1},
               {"handbrakes", 0.75f},
               {"preview", 7},
               {"throttle", 0},
               {"lap", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    Load(OneElement(std::string("type=digital\nimage=d.tga\nvar=") + c.var));
    EXPECT_EQ(Elt()->ReadVariable(), 0) << "no packet: 0";
    // Each Load makes a new set that has no packet yet, so it is handed over again for every
    // variable.
    set->SetLiveData(packet);
    EXPECT_FLOAT_EQ(Elt()->ReadVariable(), c.value);
  }
}
