// Fuzz target: opening a track folder, the readers of track.ini and
// geometry.ini. The input is track.ini, a line "%%", then geometry.ini (no
// such line: all of it is geometry.ini under a plain track.ini). Both are
// written into a scratch track folder that also holds two small models,
// "a.dof" and "b.dof"; the track is loaded into a scene, saved, and loaded
// again, which must give the same objects.
#include <engine/track/vtrackvrml.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <platform/os_process.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>
#include <world/worldscene.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"

namespace {

bool KeepCleanup(void (*)()) {
  return true;
}

void WriteModel(const std::string& path) {
  DGeode m("m");
  m.material[0] = new DMaterial();
  m.material[0]->name = "mat";
  m.materials = 1;
  DGeob* g = m.AddGeob();
  g->vertices = 3;
  g->vertex = static_cast<float*>(qcalloc(36));
  const float v[9] = {-1, 0, -1, 1, 0, -1, 0, 0, 1};
  std::memcpy(g->vertex, v, sizeof v);
  g->indices = 3;
  g->index = static_cast<uint16_t*>(qcalloc(8));
  for (int i = 0; i < 3; i++) g->index[i] = uint16_t(i);
  g->bursts = 1;
  g->burstCount[0] = 9;
  g->burstVperP[0] = 3;
  g->materialRef = 0;
  g->ComputeBounds();
  QFile f(path.c_str(), QFile::WRITE);
  m.ExportDOF(&f);
}

struct Folder {
  std::string dir;
  std::unique_ptr<WorldScene> scene;
  Folder() {
    marlSetCleanupRegistrar(KeepCleanup);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    char name[64];
    std::snprintf(name, sizeof(name), "/tmp/vt_fuzz_vtrackvrml_%d", platform::CurrentProcessId());
    dir = name;
    QCreateDir(dir.c_str());
    WriteModel(dir + "/a.dof");
    WriteModel(dir + "/b.dof");
    scene = std::make_unique<WorldScene>();
  }
};

bool HasLodName(const VTrackVRML& t) {
  for (int i = 0; i < t.GetNodeCount(); i++)
    if (std::strstr(t.GetNode(i)->name.cstr(), "_lod")) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static Folder folder;
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string trackIni = "track\n{\n  name=Fuzz\n}\n", geometry = in;
  size_t cut = in.find("%%\n");
  if (cut != std::string::npos) {
    trackIni = in.substr(0, cut);
    geometry = in.substr(cut + 3);
  }
  QWriteFile((folder.dir + "/track.ini").c_str(), trackIni.data(), int(trackIni.size()));
  QWriteFile((folder.dir + "/geometry.ini").c_str(), geometry.data(), int(geometry.size()));
  QRemoveFile((folder.dir + "/special.ini").c_str());
  QRemoveFile((folder.dir + "/spline.ini").c_str());

  int nodes = -1;
  bool lods = false;
  {
    VTrackVRML t;
    t.SetDir(folder.dir.c_str());
    t.SetScene(folder.scene.get());
    t.SetCanvasCheck([] { return true; });
    if (!t.Load()) return 0;
    if (t.GetNodeCount() > VTrackVRML::MAX_NODES) std::abort();
    if (t.type != "vrml") std::abort();
    nodes = t.GetNodeCount();
    lods = HasLodName(t);
    if (!t.Save()) return 0;
  }
  VTrackVRML again;
  again.SetDir(folder.dir.c_str());
  again.SetScene(folder.scene.get());
  again.SetCanvasCheck([] { return true; });
  if (!again.Load()) std::abort();
  // Level objects become distances of their base objects when saved.
  if (!lods && again.GetNodeCount() != nodes) std::abort();
  return 0;
}
