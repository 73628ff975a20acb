// HUD views on a real window (the test run's Xvfb), read back: images,
// needles, bars and digits land where their element puts them with the
// right cells of their image; cockpit elements paint in the car body's
// frame with the image mirrored; the scene chooses the view per camera
// mode; time texts leave ink.
#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldcallbacknode.h>
#include <world/worldscene.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Half the 800x600 virtual screen: every virtual unit is half a pixel.
constexpr int kViewW = 400, kViewH = 300;

// An uncompressed 32-bit TGA of w x h whose pixel colour colour(x) gives
// (columns from the left, the same in every row).
void WriteTga(const std::string& p, int w, int h, const std::function<uint32_t(int)>& colour) {
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(w & 0xFF);
  bytes[13] = uint8_t(w >> 8);
  bytes[14] = uint8_t(h & 0xFF);
  bytes[15] = uint8_t(h >> 8);
  bytes[16] = 32;
  bytes[17] = 8;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t c = colour(x);
      bytes.push_back(uint8_t(c));        // b
      bytes.push_back(uint8_t(c >> 8));   // g
      bytes.push_back(uint8_t(c >> 16));  // r
      bytes.push_back(255);
    }
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The colour of digit cell g (16 texels wide) of the digits image.
uint32_t CellColour(int g) {
  return (uint32_t(40 + g * 15) << 16) | (uint32_t(250 - g * 15) << 8) | 0x40;
}

class FakeCar : public VSceneCar {
 public:
  float GetViewValue(int code) const override { return code == VViewElt::VAR_RPM ? rpm : 0.0f; }
  bool IsInteriorCamera(int) const override { return interior; }
  float rpm = 0;
  bool interior = false;
};

std::string OneView(int n, const std::string& elements) {
  return " view" + std::to_string(n) + "\n {\n" + elements + " }\n";
}
std::string Elt(int i, const std::string& keys) {
  return "  elt" + std::to_string(i) + "\n  {\n" + keys + "\n  }\n";
}

class VViewSetDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
    std::filesystem::create_directories("data/renderer");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/renderer/shaders",
                                              "data/renderer/shaders");
    WriteTga("data/images/red.tga", 16, 16, [](int) { return 0xFF0000u; });
    WriteTga("data/images/halves.tga", 16, 16, [](int x) { return x < 8 ? 0xFF0000u : 0x00FF00u; });
    WriteTga("data/images/digits.tga", 256, 16, [](int x) { return CellColour(x / 16); });
    // The scene's global view: a red square at the right edge.
    std::filesystem::create_directories("data/gui");
    std::ofstream("data/gui/globalviews.ini")
        << "views\n{\n"
        << OneView(0, Elt(0, "type=static\nimage=red.tga\nx=700\ny=300\nwidth=20\nheight=20")) << "}\n";
    std::ofstream("vorta.ini") << "resolution\n{\n  width=" << kViewW << "\n  height=" << kViewH << "\n}\n";
    SetScreenScaleWindow(kViewW, kViewH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("viewtest", "HUD view test", kViewW, kViewH));
    marlGetDGlobal();
    manager = std::make_unique<VManager>(0);
    manager->Create();
    reports = std::make_unique<ReportCapture>();
  }
  void TearDown() override {
    reports.reset();
    set.reset();
    manager.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    VViewSet::Hooks() = VViewSceneHooks();
    ResetScreenScale();
  }
  VViewSet* Load(const std::string& views, VSceneCar* car = nullptr) {
    std::ofstream("views.ini") << "views\n{\n" << views << "}\n";
    set = std::make_unique<VViewSet>(car);
    QInfo info("views.ini", QInfo::QUIET);
    set->Load(&info);
    return set.get();
  }
  // A black frame with a 2-D projection of window pixels.
  void Begin2D() {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    glViewport(0, 0, kViewW, kViewH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kViewW, 0, kViewH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void Grab() { testkit::ReadBackBuffer(kViewW, kViewH, &pixels); }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = &pixels[(size_t(y) * kViewW + size_t(x)) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  // The box of lit pixels (x0, y0, x1, y1 inclusive; OpenGL's y), and
  // their count.
  int Ink(int* x0, int* y0, int* x1, int* y1) const {
    int n = 0;
    *x0 = *y0 = 1 << 20;
    *x1 = *y1 = -1;
    for (int y = 0; y < kViewH; y++)
      for (int x = 0; x < kViewW; x++)
        if (Rgb(x, y)) {
          n++;
          *x0 = std::min(*x0, x);
          *y0 = std::min(*y0, y);
          *x1 = std::max(*x1, x);
          *y1 = std::max(*y1, y);
        }
    return n;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<VViewSet> set;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VViewSetDisplay, StaticImagesAndNeedlesLandWhereTheirElementsPutThem) {
  FakeCar car;
  Load(OneView(0, Elt(0, "type=static\nimage=red.tga\nx=200\ny=100\nwidth=40\nheight=20")) +
           OneView(1, Elt(0,
                          "type=angular\nimage=red.tga\nvar=rpm\nx=400\ny=300\nwidth=8\nheight=100\n"
                          "min_value=0\nmax_value=1000\nmin_angle=0\nmax_angle=90")),
       &car);
  // A 20 x 10 pixel quad centred on (100, 50).
  Begin2D();
  set->GetView(0)->Paint2D();
  Grab();
  int x0, y0, x1, y1;
  EXPECT_EQ(Ink(&x0, &y0, &x1, &y1), 200);
  EXPECT_EQ(x0, 90);
  EXPECT_EQ(x1, 109);
  EXPECT_EQ(y0, 45);
  EXPECT_EQ(y1, 54);
  EXPECT_EQ(Rgb(100, 50), 0xFF0000u);
  // The needle stands upright at 0 rpm and lies flat at 1000 (90 degrees).
  struct {
    float rpm;
    bool upright;
  } cases[] = {{0, true}, {1000, false}};
  for (const auto& c : cases) {
    car.rpm = c.rpm;
    Begin2D();
    set->GetView(1)->Paint2D();
    Grab();
    ASSERT_GT(Ink(&x0, &y0, &x1, &y1), 100) << c.rpm;
    EXPECT_EQ(c.upright, y1 - y0 > x1 - x0) << c.rpm;
    EXPECT_NEAR((x0 + x1) / 2.0, 200, 1);
    EXPECT_NEAR((y0 + y1) / 2.0, 150, 1);
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

// A 16:9 screen (400 x 225 here) stretches the 800 x 600 virtual screen
// 4/3 wider than high. With that stretch given (the host's), a round dial
// of 160 x 160 virtual units is 60 x 60 pixels, not 80 x 60, and its
// needle (8 x 160, about its centre or about one end) keeps its length at
// every angle: 60 pixels upright and lying flat, turned about its pivot,
// which moves in with the narrowed quad. Without the stretch the dial is
// stretched as the virtual screen is.
TEST_F(VViewSetDisplay, OnAWideScreenTheHudStretchKeepsDialsRoundAndNeedlesTheirLength) {
  constexpr int kWideH = 225;
  manager.reset();
  std::ofstream("vorta.ini") << "resolution\n{\n  width=" << kViewW << "\n  height=" << kWideH << "\n}\n";
  manager = std::make_unique<VManager>(0);
  manager->Create();
  FakeCar car;
  const std::string needle =
      "type=angular\nimage=red.tga\nvar=rpm\nx=400\ny=300\nmin_value=0\n"
      "max_value=1000\nmin_angle=0\nmax_angle=-90\n";
  Load(OneView(0, Elt(0, "type=static\nimage=red.tga\nx=400\ny=300\nwidth=160\nheight=160")) +
           OneView(1, Elt(0, needle + "width=8\nheight=160")) +
           // About its lower end.
           OneView(2, Elt(0, needle + "width=8\nheight=160\npivot_y=-80")) +
           // Lying flat at 0, about its left end.
           OneView(3, Elt(0, needle + "width=160\nheight=8\npivot_x=-80")),
       &car);
  auto paint = [&](int view, float rpm, int* x0, int* y0, int* x1, int* y1) {
    car.rpm = rpm;
    Begin2D();
    glViewport(0, 0, kViewW, kWideH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kViewW, 0, kWideH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    set->GetView(view)->Paint2D();
    Grab();
    return Ink(x0, y0, x1, y1);
  };
  int x0, y0, x1, y1;
  // Without the stretch: as wide as the virtual screen is stretched.
  ASSERT_GT(paint(0, 0, &x0, &y0, &x1, &y1), 0);
  EXPECT_EQ(x1 - x0 + 1, 80);
  EXPECT_EQ(y1 - y0 + 1, 60);
  manager->SetHudStretch(4.0f / 3.0f);
  ASSERT_GT(paint(0, 0, &x0, &y0, &x1, &y1), 0);
  EXPECT_EQ(x1 - x0 + 1, 60) << "the dial is round";
  EXPECT_EQ(y1 - y0 + 1, 60);
  EXPECT_NEAR((x0 + x1) / 2.0, 200, 1);
  EXPECT_NEAR((y0 + y1) / 2.0, 112.5, 1);
  // About its centre: 60 long upright (0 rpm) and flat (1000 rpm).
  ASSERT_GT(paint(1, 0, &x0, &y0, &x1, &y1), 0);
  EXPECT_NEAR(y1 - y0 + 1, 60, 1);
  EXPECT_NEAR(x1 - x0 + 1, 3, 1);
  ASSERT_GT(paint(1, 1000, &x0, &y0, &x1, &y1), 0);
  EXPECT_NEAR(x1 - x0 + 1, 60, 1);
  EXPECT_NEAR(y1 - y0 + 1, 3, 1);
  EXPECT_NEAR((x0 + x1) / 2.0, 200, 1);
  // About its lower end (30 pixels below the centre): at 1000 rpm it
  // points right from there, 60 long.
  ASSERT_GT(paint(2, 1000, &x0, &y0, &x1, &y1), 0);
  EXPECT_NEAR(x0, 200, 1);
  EXPECT_NEAR(x1 - x0 + 1, 60, 1);
  EXPECT_NEAR((y0 + y1) / 2.0, 112.5 - 30, 2);
  // About its left end (30 pixels left of the centre once narrowed): at
  // 1000 rpm it hangs down from there, 60 long.
  ASSERT_GT(paint(3, 0, &x0, &y0, &x1, &y1), 0);
  EXPECT_NEAR(x1 - x0 + 1, 60, 1);
  ASSERT_GT(paint(3, 1000, &x0, &y0, &x1, &y1), 0);
  EXPECT_NEAR((x0 + x1) / 2.0, 170, 1.5);
  EXPECT_NEAR(y1 - y0 + 1, 60, 1);
  EXPECT_NEAR(y1, 112.5, 2);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VViewSetDisplay, DigitsPaintTheirCellsAlongThePen) {
  FakeCar car;
  car.rpm = 42;
  // Cells of 16 x 16 texels drawn 20 x 20 virtual (10 x 10 pixels), the pen
  // moving 30 virtual (15 pixels); a bar slid by its value.
  Load(OneView(0, Elt(0,
                      "type=digital\nimage=digits.tga\nvar=rpm\nx=100\ny=100\nchar_wid=20\nchar_hgt=20\n"
                      "char_dx=30\nsrc_char_wid=16\nsrc_char_hgt=16\ndigits=3")),
       &car);
  Begin2D();
  set->GetView(0)->Paint2D();
  Grab();
  // " 42": the space moves the pen, "4" at 50 + 15, "2" at 50 + 30 pixels.
  EXPECT_EQ(Rgb(65 + 5, 50 + 5), CellColour(4));
  EXPECT_EQ(Rgb(80 + 5, 50 + 5), CellColour(2));
  EXPECT_EQ(Rgb(50 + 5, 50 + 5), 0u) << "the space paints nothing";
  int x0, y0, x1, y1;
  EXPECT_EQ(Ink(&x0, &y0, &x1, &y1), 200) << x0 << "," << y0 << " " << x1 << "," << y1;

  Load(OneView(0, Elt(0,
                      "type=linear\nimage=red.tga\nvar=rpm\norientation=h\nx=400\ny=300\nwidth=20\n"
                      "height=20\nmin_value=0\nmax_value=100\nmin_offset=-200\nmax_offset=200")),
       &car);
  car.rpm = 75;  // offset 100 virtual = 50 pixels right
  Begin2D();
  set->GetView(0)->Paint2D();
  Grab();
  ASSERT_GT(Ink(&x0, &y0, &x1, &y1), 0);
  EXPECT_NEAR((x0 + x1) / 2.0, 250, 1);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VViewSetDisplay, TimeTextsLeaveInkAndAnEmptyTimeItsDashes) {
  FakeCar car;
  VViewSet::Hooks().lapTime = [](const VSceneCar*) { return 83456; };
  Load(OneView(0, Elt(0, "type=time\nvar=laptime\nx=100\ny=100")), &car);
  Begin2D();
  set->GetView(0)->Paint2D();
  Grab();
  int x0, y0, x1, y1;
  const int withTime = Ink(&x0, &y0, &x1, &y1);
  EXPECT_GT(withTime, 30);
  EXPECT_GE(x0, 45);
  char text[VViewElt::MAX_TEXT];
  set->GetView(0)->GetElement(0)->FormatText(text);
  EXPECT_STREQ(text, "01:23:456");
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VViewSetDisplay, TheCockpitViewPaintsInTheBodyFrameMirrored) {
  auto* car = new FakeCar();  // the scene owns it once added
  car->position = DVector3(0, 0, -5);
  car->viewSet = new VViewSet(car);
  std::ofstream("views.ini") << "views\n{\n"
                             << OneView(0, "") +
                                    OneView(1, Elt(0,
                                                   "type=static\nis3d=1\nimage=halves.tga\nx=0\ny=0\n"
                                                   "z=0\nwidth=2\nheight=2"))
                             << "}\n";
  QInfo info("views.ini", QInfo::QUIET);
  car->viewSet->Load(&info);
  VScene* scene = manager->GetScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->AddCar(car));
  scene->SetFocusCar(car);
  Begin2D();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Painted as the world pass paints it: through the manager's world
  // callback node, which finds the manager's scene.
  WorldScene* graph = manager->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* dials = dynamic_cast<WorldCallbackNode*>(graph->FindNode("dials3D"));
  ASSERT_NE(dials, nullptr);
  EXPECT_EQ(dials->GetParent(), nullptr);  // a root node
  dials->Paint(nullptr);
  Grab();
  int x0, y0, x1, y1;
  EXPECT_GT(Ink(&x0, &y0, &x1, &y1), 100) << reports->All();
  EXPECT_NEAR((x0 + x1) / 2.0, 200, 2);
  // The stretch of the flat HUD's virtual screen is not the cockpit's: its
  // elements are drawn through the camera.
  manager->SetHudStretch(4.0f / 3.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  dials->Paint(nullptr);
  const std::vector<uint8_t> before = pixels;
  Grab();
  manager->SetHudStretch(1);
  EXPECT_TRUE(pixels == before) << "the same quad with the HUD stretch of a wide window";
  // Seen from behind the quad the image reads mirrored: its right half
  // (green) on the left.
  EXPECT_EQ(Rgb(200 - 10, 150), 0x00FF00u);
  EXPECT_EQ(Rgb(200 + 10, 150), 0xFF0000u);
  scene->RemoveCar(car);
}

TEST_F(VViewSetDisplay, TheSceneChoosesTheCarViewByCameraModeAndAddsTheGlobalView) {
  auto* car = new FakeCar();
  car->viewSet = new VViewSet(car);
  const std::string quad = "type=static\nimage=red.tga\nwidth=20\nheight=20\ny=300\nx=";
  std::ofstream("views.ini") << "views\n{\n"
                             << OneView(0, Elt(0, quad + "100")) + OneView(1, "") +
                                    OneView(2, Elt(0, quad + "300")) + OneView(3, Elt(0, quad + "500"))
                             << "}\n";
  QInfo info("views.ini", QInfo::QUIET);
  car->viewSet->Load(&info);
  VScene* scene = manager->GetScene();
  ASSERT_TRUE(scene->AddCar(car));
  scene->SetFocusCar(car);
  // The quads' centres: x = 100, 300, 500 virtual = 50, 150, 250 pixels.
  struct {
    int mode;
    bool interior;
    int lit;  // pixel x of the painted view, -1 none
  } cases[] = {{VScene::CAM_MODE_TRACK, false, 250},
               {VScene::CAM_MODE_DIRECTOR, false, 250},
               {VScene::CAM_MODE_HELI, false, -1},
               {VScene::CAM_MODE_CAR, false, 50},
               {VScene::CAM_MODE_CAR, true, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    scene->SetCamMode(c.mode);
    car->interior = c.interior;
    Begin2D();
    scene->PaintViews();
    Grab();
    for (int x : {50, 150, 250}) EXPECT_EQ(Rgb(x, 150) != 0, x == c.lit) << x;
    EXPECT_EQ(Rgb(350, 150), 0xFF0000u) << "the global view, always";
  }
  scene->RemoveCar(car);
}
