// Directors, frame ports and the camera manager: switching intervals, the
// random choice from the library's seeded sequence, the good-shot search
// (also when no camera has a good shot) and the reports of empty set-ups.
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/ddirectorgoodshot.h>
#include <marl/ddirectorsimple.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/drail.h>
#include <marl/marlrandom.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// Steps directors through time and watches which camera becomes current and how often it was
// activated. The test camera counts its activations and gives a settable answer about its shot,
// and a helper puts n of them on one rail. The simple director switches when a countdown runs out,
// while the good-shot director keeps its camera until the shot is bad and then searches within a
// single step. Both pick cameras at random, so a test whose outcome depends on the draws seeds the
// shared generator first.
class TestCamera : public DCamera {
 public:
  explicit TestCamera(bool good = true) : good(good) {}
  void Activate() override { activations++; }
  bool IsGoodShot() override { return good; }
  bool good;
  int activations = 0;
};

// Owns n cameras and one rail that refers to them. The rail is declared last and so destroyed
// first, while the cameras it points to still exist.
struct Cameras {
  explicit Cameras(int n, bool good = true) {
    for (int i = 0; i < n; i++) {
      // Each camera is a separate heap object, so the raw pointer given to the rail stays valid
      // when the vector grows and moves its elements.
      cams.push_back(std::make_unique<TestCamera>(good));
      rail.AddCamera(cams.back().get());
    }
  }
  TestCamera* operator[](int i) { return cams[size_t(i)].get(); }
  std::vector<std::unique_ptr<TestCamera>> cams;
  DRail rail;
};

}  // namespace

TEST(DDirector, SelectCameraMakesItCurrentAndActivatesIt) {
  Cameras c(3);
  DDirector d;
  EXPECT_EQ(d.GetCurrentCamera(), nullptr);
  EXPECT_EQ(d.GetCurrentRail(), nullptr);
  // Index 0 is also the answer when nothing is selected, so test GetCurrentCamera() for null
  // before relying on it.
  EXPECT_EQ(d.GetCurrentCameraIndex(), 0);
  d.AddRail(&c.rail);
  EXPECT_EQ(d.GetRailCount(), 1);
  d.SelectCamera(&c.rail, 2);
  EXPECT_EQ(d.GetCurrentRail(), &c.rail);
  EXPECT_EQ(d.GetCurrentCamera(), c[2]);
  EXPECT_EQ(d.GetCurrentCameraIndex(), 2);
  // AddRail() selects nothing; this one activation comes from SelectCamera().
  EXPECT_EQ(c[2]->activations, 1);
  // The plain director never switches by itself.
  for (int i = 0; i < 10; i++) d.Step(1);
  EXPECT_EQ(d.GetCurrentCamera(), c[2]);
}

TEST(DDirectorSimple, SwitchesOnceTheCountdownFallsBelowZero) {
  Cameras c(2);
  struct {
    float interval;  // 0: a new director (countdown 1)
    // The switch needs a countdown below zero, and zero itself is not enough. From 2 in steps of
    // 0.5 it goes 1.5, 1, 0.5, 0, -0.5, so the fifth step switches; from 1 it is the third, and
    // from 0.25 the first.
    int switchStep;
  } cases[] = {{2, 5}, {0, 3}, {0.25f, 1}};
  for (auto k : cases) {
    DDirectorSimple d;
    if (k.interval > 0) d.SetInterval(k.interval);
    d.AddRail(&c.rail);
    int step = 0;
    // The cap of 20 turns a director that never switches into a failed comparison instead of an
    // endless loop.
    while (!d.GetCurrentCamera() && step < 20) {
      d.Step(0.5f);
      step++;
    }
    EXPECT_EQ(step, k.switchStep) << k.interval;
    if (k.interval > 0) {
      // The countdown restarts at the full interval and the overshoot is dropped: with interval 2
      // it reads 2 after reaching -0.5, not 1.5.
      EXPECT_EQ(d.GetCountdown(), k.interval);
    }
  }
}

TEST(DDirectorSimple, TwoCamerasAlternate) {
  Cameras c(2);
  DDirectorSimple d;
  d.AddRail(&c.rail);
  marlSeedRandom(99);
  DCamera* last = nullptr;
  for (int i = 0; i < 40; i++) {
    // 1.5 is more than the default countdown of 1, so it drops below zero on each call. As the
    // current camera is excluded from the draw, two cameras must alternate whatever the seed.
    d.Step(1.5f);  // a switch every step
    ASSERT_NE(d.GetCurrentCamera(), nullptr);
    EXPECT_NE(d.GetCurrentCamera(), last) << i;
    last = d.GetCurrentCamera();
  }
  EXPECT_EQ(c[0]->activations + c[1]->activations, 40);
}

// The choice comes from the library's seeded sequence: a seed replays the
// same cameras, drawn exactly as the rule says.
TEST(DDirectorSimple, ChoicesFollowTheSeededSequence) {
  // Rails of different sizes make the two-stage draw visible: a rail is chosen first, so a camera
  // on the short rail comes up more often than one on the long rail.
  Cameras a(3), b(5);
  std::vector<DCamera*> first;
  for (int run = 0; run < 2; run++) {
    DDirectorSimple d;
    d.AddRail(&a.rail);
    d.AddRail(&b.rail);
    // Seeding comes right before the steps because the generator is shared; any draw in between
    // would shift the whole sequence.
    marlSeedRandom(2024);
    std::vector<DCamera*> got;
    for (int i = 0; i < 200; i++) {
      d.Step(1.5f);
      got.push_back(d.GetCurrentCamera());
    }
    if (run == 0)
      first = got;
    else
      EXPECT_EQ(got, first);
  }
  // The same draws by hand: rail = r mod 2, camera = r mod count, drawn again
  // while it names the current camera of the current rail.
  marlSeedRandom(2024);
  DRail* rails[2] = {&a.rail, &b.rail};
  DRail* curRail = nullptr;
  DCamera* cur = nullptr;
  std::set<DCamera*> seen;
  for (int i = 0; i < 200; i++) {
    // The order of draws is part of the rule: one number for the rail, then one for the camera. A
    // repeat redraws the camera only and keeps the rail, so changing this in the director breaks
    // the replay.
    DRail* r = rails[marlRandom() % 2];
    int n = r->GetCameraCount();
    int idx = marlRandom() % n;
    while (r == curRail && r->GetCamera(idx) == cur) idx = marlRandom() % n;
    curRail = r;
    cur = r->GetCamera(idx);
    EXPECT_EQ(cur, first[size_t(i)]) << i;
    seen.insert(cur);
  }
  EXPECT_EQ(seen.size(), 8u);  // every camera comes up
}

TEST(DDirectorSimple, EmptySetUpsAreReportedOncePerInterval) {
  ReportCapture reports;
  DDirectorSimple d;
  for (int i = 0; i < 4; i++) d.Step(0.5f);  // 0.5, 0, -0.5 (switch), 0.5
  EXPECT_EQ(reports.Count("DDirectorSimple:Step(); no rails defined"), 1);
  DRail empty;
  d.AddRail(&empty);
  // Adding a rail doesn't restart the countdown, so this loop goes on from 0.5. The failed switch
  // at -0.5 still resets it, which keeps the message from repeating on the next step.
  for (int i = 0; i < 4; i++) d.Step(0.5f);
  EXPECT_EQ(reports.Count("DDirectorSimple:Step(); no cameras in rail"), 1);  // at 0, -0.5, 0.5, 0
  EXPECT_EQ(d.GetCurrentCamera(), nullptr);
}

TEST(DDirectorSimple, ARailHoldingOnlyTheCurrentCameraDoesNotStall) {
  TestCamera cam;
  DRail rail;
  rail.AddCamera(&cam);
  // The same camera fills both slots, so either index names the current camera and redrawing until
  // a different one appears would never end. Step() must return all the same.
  rail.AddCamera(&cam);
  DDirectorSimple d;
  d.AddRail(&rail);
  d.SelectCamera(&rail, 0);
  d.Step(1.5f);
  EXPECT_EQ(d.GetCurrentCamera(), &cam);
  // A one-camera rail re-selects its only camera.
  Cameras one(1);
  DDirectorSimple s;
  s.AddRail(&one.rail);
  s.Step(1.5f);
  s.Step(1.5f);
  // Choosing the camera that is already current counts as a full selection and activates it again.
  EXPECT_EQ(one[0]->activations, 2);
}

TEST(DDirectorGoodShot, KeepsAGoodShot) {
  Cameras c(4);
  DDirectorGoodShot d;
  d.AddRail(&c.rail);
  d.SelectCamera(&c.rail, 1);
  // The steps add up to 2, twice the simple director's starting countdown, yet nothing switches
  // while the shot is good.
  for (int i = 0; i < 20; i++) d.Step(0.1f);
  EXPECT_EQ(d.GetCurrentCamera(), c[1]);
  EXPECT_EQ(c[1]->activations, 1);
}

TEST(DDirectorGoodShot, SearchesUntilACameraHasAGoodShot) {
  Cameras c(6, false);
  c[4]->good = true;
  DDirectorGoodShot d;
  d.AddRail(&c.rail);
  // The number of tries is limited, so whether camera 4 is reached depends on the draws; the fixed
  // seed makes that repeatable.
  marlSeedRandom(7);
  d.Step(0.1f);
  EXPECT_EQ(d.GetCurrentCamera(), c[4]);
  // Every camera tried was activated.
  int tried = 0;
  for (auto& cam : c.cams) tried += cam->activations;
  EXPECT_GE(tried, 1);
  // The search stops at the first good shot, so the good camera is activated exactly once.
  EXPECT_EQ(c[4]->activations, 1);
}

TEST(DDirectorGoodShot, ARailWithoutGoodShotsEndsTheSearch) {
  Cameras c(3, false);
  DDirectorGoodShot d;
  d.AddRail(&c.rail);
  d.Step(0.1f);
  ASSERT_NE(d.GetCurrentCamera(), nullptr);
  int tried = 0;
  for (auto& cam : c.cams) tried += cam->activations;
  // Each try activates one camera, so the sum of activations is the number of tries. The total
  // doesn't depend on which cameras were drawn, so no seed is needed.
  EXPECT_EQ(tried, 3 * DDirectorGoodShot::TRIES_PER_CAMERA);
  // Single bad camera: it stays current.
  Cameras one(1, false);
  DDirectorGoodShot s;
  s.AddRail(&one.rail);
  s.Step(0.1f);
  EXPECT_EQ(s.GetCurrentCamera(), one[0]);
}

TEST(DDirectorGoodShot, EmptySetUpsAreReported) {
  ReportCapture reports;
  DDirectorGoodShot d;
  // Unlike the simple director, this one reports on the very first short step, without waiting for
  // a countdown.
  d.Step(0.1f);
  EXPECT_TRUE(reports.Warned("DDirectorGoodShot:Step(); no rails defined"));
  DRail empty;
  d.AddRail(&empty);
  d.Step(0.1f);
  EXPECT_TRUE(reports.Warned("DDirectorGoodShot:Step(); no cameras in rail"));
  EXPECT_EQ(d.GetCurrentCamera(), nullptr);
}

TEST(DCameraManager, OwnsItsFramePortsAndListsItsRailsAndDirectors) {
  DCameraManager m;
  ASSERT_NE(m.GetFramePorts(), nullptr);
  EXPECT_EQ(m.GetFramePorts()->GetCount(), 0);
  DRail* r = m.CreateRail();
  DDirector* d = m.CreateDirector();
  // The Create calls register the new object with the manager as well as returning it.
  EXPECT_EQ(m.GetRailCount(), 1);
  EXPECT_EQ(m.GetRail(0), r);
  EXPECT_EQ(m.GetDirectorCount(), 1);
  EXPECT_EQ(m.GetDirector(0), d);
  EXPECT_EQ(r->GetCameraCount(), 0);
  EXPECT_EQ(d->GetCurrentCamera(), nullptr);

  QRect rect(10, 20, 640, 480);
  DFramePort* p = m.GetFramePorts()->Add(rect);
  // Changing the caller's rectangle afterwards shows that the port keeps its own copy. The port
  // belongs to the manager's list and is not deleted here.
  rect.x = 99;
  EXPECT_EQ(p->GetRect(), QRect(10, 20, 640, 480));
  EXPECT_EQ(p->GetDirector(), nullptr);
  p->SetDirector(d);
  EXPECT_EQ(p->GetDirector(), d);
  EXPECT_EQ(m.GetFramePorts()->Get(0), p);
  // One past the end gives null, so a caller can probe an index without checking the count first.
  EXPECT_EQ(m.GetFramePorts()->Get(1), nullptr);
  DFramePort plain;
  EXPECT_EQ(plain.GetRect(), QRect());
  EXPECT_EQ(plain.GetDirector(), nullptr);
  // The rails and directors are the caller's to delete.
  delete r;
  delete d;
}
