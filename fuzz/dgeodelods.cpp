// Fuzz target: a model and its levels of detail read out of a track's
// archive (marlLoadGeodeLODs with the track's "track.ar"): the model
// "track/ring.dof" and its lower levels "ring_lod1.dof" to "ring_lod3.dof"
// are members of a well-formed archive (the archive reader has a target of
// its own), the model itself optionally a file on disk instead. Every level
// that loads is checked (indices name vertices, bursts lie inside their
// index lists, levels follow each other without gaps, each switching in
// where the one before switches out) and all are released again.
//
// Input: byte 0: bit 0 levels wanted, bit 1 the model on disk rather than
// in the archive, bit 2 a level-of-detail factor of 0.5; then the four
// files, each but the last a 16-bit length and that many bytes (an empty
// one is left out of the archive).
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodelods.h>
#include <marl/dgeodemanager.h>
#include <marl/dglobal.h>
#include <tessel/qarchive.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

void Check(const DGeode& m) {
  if (m.geobs < 0 || m.geobs > DGeode::MAX_GEOBS) std::abort();
  for (int i = 0; i < m.geobs; i++) {
    const DGeob* g = m.geob[i];
    if (!g) std::abort();
    for (int k = 0; k < g->indices; k++)
      if (g->index[k] >= g->vertices) std::abort();
    for (int b = 0; b < g->bursts; b++) {
      const int vpp = g->burstVperP[b];
      if (vpp <= 0) continue;
      const long first = g->burstStart[b] / vpp, count = g->burstCount[b] / vpp;
      if (first < 0 || count < 0 || first + count > g->indices) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  static testkit::TempDir* root = [] {
    auto* r = new testkit::TempDir;
    std::filesystem::create_directories(r->path() / "track");
    std::filesystem::create_directories(r->path() / "members");
    return r;
  }();
  static const std::string track = root->file("track"), members = root->file("members");
  const uint8_t mode = data[0];
  const std::vector<std::string> files = fuzz::SplitParts(data + 1, size - 1, 4);
  const char* const names[4] = {"ring.dof", "ring_lod1.dof", "ring_lod2.dof", "ring_lod3.dof"};

  const std::string model = track + "/ring.dof", archive = track + "/track.ar";
  std::filesystem::remove(model);
  std::filesystem::remove(archive);
  if (mode & 2) testkit::WriteFile(model, files[0]);
  {
    QArchive ar(archive.c_str(), QArchive::MODE_CREATE);
    for (int i = (mode & 2) ? 1 : 0; i < 4; i++) {
      if (files[size_t(i)].empty()) continue;
      const std::string member = members + "/" + names[i];
      testkit::WriteFile(member, files[size_t(i)]);
      ar.AddFile(member.c_str(), names[i]);
    }
  }

  DGlobal* g = marlGetDGlobal();
  g->lodFactor = (mode & 4) ? 0.5f : 1.0f;
  QArchive ar(archive.c_str());
  const float distances[DGeode::MAX_LODS] = {0, 40, 90, 200, 300, 400, 500, 600, 700, 800};
  int refs[DGeode::MAX_LODS];
  const bool loaded = marlLoadGeodeLODs(model.c_str(), &ar, distances, 1000, refs, (mode & 1) != 0);
  DGeodeManager* mgr = static_cast<DGeodeManager*>(g->GetGeodeManager());
  if (!mgr || mgr->GetArchive()) std::abort();
  if (loaded != (refs[0] != 0)) std::abort();
  if (loaded) {
    DGeode* top = mgr->GetGeode(refs[0]);
    if (!top || top->GetLOD(0) != top) std::abort();
    bool ended = false;
    for (int i = 0; i < DGeode::MAX_LODS; i++) {
      if (!refs[i]) {
        ended = true;
        if (top->GetLOD(i)) std::abort();
        continue;
      }
      DGeode* m = mgr->GetGeode(refs[i]);
      if (ended || !m || top->GetLOD(i) != m || m->lodLevel != i) std::abort();
      Check(*m);
      if (i > 0 && top->GetLOD(i - 1)->lodEnd != m->lodStart) std::abort();
    }
  }
  for (int i = DGeode::MAX_LODS - 1; i >= 0; i--) mgr->Release(refs[i]);
  return 0;
}
