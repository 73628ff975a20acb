// The car's loader over a fuzzed file chain: the input is split at the first
// two 0x00 bytes into car.ini, setup.ini and reference.ini of a car folder
// beside the installation's default car; the car is constructed (skinned-car
// check), loaded with the setup and stepped a few times, then its frame
// update runs: the car's nodes hang in a scene graph (flares, shadows,
// name billboard), and "w.dof" (one triangle) in the car folder lets the
// wheels load their models ("wheel0.model.file=w.dof", "model2" to
// "model5", "model_brake"); its cameras step and update once. A particle
// manager with the backfire and exhaust-smoke types makes the exhausts'
// effects, fired once and stepped; the headlight ("lights.light0") hangs
// in the graph. No display.
#include <dynel/pnewtonworld.h>
#include <engine/session/vcamera.h>
#include <engine/session/vparticlemanager.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dglobal.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "support/modelcar.h"

namespace {

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string g_root;

// The scratch installation goes with the process.
void RemoveRoot() {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  std::filesystem::remove_all(g_root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PNewtonWorld* world = nullptr;
  static WorldScene* graph = nullptr;
  static QInfo* particleTypes = nullptr;
  static VParticleManager* particles = nullptr;
  std::string& root = g_root;
  if (!world) {
    fuzz::Quiet();
    root = (std::filesystem::temp_directory_path() / ("vt-fuzz-vcar-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(root + "/data/cars/fuzz/setup/s");
    std::filesystem::create_directories(root + "/data/cars/default");
    std::filesystem::current_path(root);
    std::atexit(RemoveRoot);
    // A small default car: four wheels on springs, an engine and a gearbox.
    std::string def =
        "car\n{\n  wheels=4\n}\nclutch\n{\n  max_torque=400\n}\ngearbox\n{\n  gears=3\n}\n"
        "differential\n{\n  ratio=3.9\n  output0=2\n  output1=3\n}\n";
    for (int i = 0; i < 4; i++) {
      const std::string n = std::to_string(i);
      def += "susp" + n + "\n{\n  x=" + (i % 2 ? "-0.75" : "0.75") +
             "\n  y=0.3\n  z=" + (i < 2 ? "1.3" : "-1.3") +
             "\n  restlen=0.35\n  minlen=0.2\n  maxlen=0.45\n  k=35000\n}\nwheel" + n +
             "\n{\n  radius=0.31\n  steering=" + (i < 2 ? "1" : "0") + "\n}\n";
    }
    Write("data/cars/default/car.ini", def);
    standin::WriteModel("data/cars/fuzz/w.dof", 1);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    world = new PNewtonWorld();
    graph = new WorldScene();
    static const char kTypes[] = "backfire\n{\n  max=50\n}\nsmoke_exhaust\n{\n  max=20\n}\n";
    particleTypes = new QInfo("");
    particleTypes->ReadText(kTypes, sizeof(kTypes) - 1);
    particles = new VParticleManager(graph, particleTypes, "");
    VCarLinks links;
    links.world = world;
    links.graph = graph;
    links.particles = particles;
    VCar::SetDefaultLinks(links);
  }
  std::string parts[3];
  int k = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0 && k < 2) {
      k++;
      continue;
    }
    parts[k] += char(data[i]);
  }
  Write("data/cars/fuzz/car.ini", parts[0]);
  Write("data/cars/fuzz/setup/s/setup.ini", parts[1]);
  if (parts[2].empty())
    std::filesystem::remove("data/cars/fuzz/reference.ini");
  else
    Write("data/cars/fuzz/reference.ini", parts[2]);
  VCar car("fuzz", 0);
  car.SetSetupName("s.ini");
  if (car.Load()) {
    car.WarpToPosition(0, 0);
    VCarControls c;
    c.throttle() = 1;
    car.FireBackfire();
    for (int i = 0; i < 5; i++) {
      car.SetControls(c);
      car.Step();
      world->Update(0.001f);
      car.PostStep();
    }
    car.Update();
    // The car's cameras from its file: a step and a frame of each.
    for (int i = 0; i < VSceneCar::MAX_CAMERAS; i++) {
      if (VCamera* cam = car.GetCarCamera(i)) {
        cam->Integrate();
        cam->Update();
        DVector3 eye;
        cam->GetEye(eye);
      }
    }
    for (int i = 0; i < car.GetWheelCount(); i++) car.GetWheelPart(i)->spinVelocity = float(i * 20);
    car.Hide();
    car.Update();
    car.Show();
    car.Update();
  }
  return 0;
}
