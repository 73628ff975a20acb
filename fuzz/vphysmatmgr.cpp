// Fuzz target: the physics materials reader (materials.ini). Loads
// arbitrary ini text into materials and pairs, then lets balls of every
// material bounce and slide on a tree whose faces carry every group, so the
// pairs' values go through the contact callback and the frame's sound pass.
#include <engine/session/vphysmatmgr.h>
#include <engine/session/vphysmatpair.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <dynel/prigidbody.h>

#include <marl/dvector3.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static PNewtonWorld* world = new PNewtonWorld();
  // One manager for every run: a load reuses the kit's groups, so the
  // world's pair table stays as large as one file's materials.
  static VPhysMatMgr& mgr = *new VPhysMatMgr(world);
  QInfo tree("", QInfo::QUIET);
  tree.ReadText(reinterpret_cast<const char*>(data), size);
  mgr.LoadMaterials();  // no data/physics here: the default material only
  mgr.LoadMaterialFile(&tree);
  // Groups are handed out in order: the default 0, then 1, 2, ...
  const int groups = mgr.GetMaterialCount();
  if (groups < 1 || !mgr.GetPair(0, 0) || mgr.GetPairCount() != groups * (groups + 1) / 2) std::abort();

  // A strip of faces, one per group, 2 m wide each.
  PNewtonGeom floorShape(world);
  floorShape.CreateTree();
  floorShape.BeginTree();
  const int strips = groups < 8 ? groups : 8;
  for (int g = 0; g < strips; g++) {
    const float x0 = float(g * 2 - strips), x1 = x0 + 2;
    const float quad[12] = {x0, 0, -5, x0, 0, 5, x1, 0, 5, x1, 0, -5};
    floorShape.AddTreeFace(4, quad, 12, g);
  }
  floorShape.EndTree(1);
  PNewtonBody floor(world, &floorShape);
  std::vector<std::unique_ptr<PRigidBody>> balls;
  for (int g = 0; g < strips; g++) {
    auto b = std::make_unique<PRigidBody>(world);
    b->CreateSphere(DVector3(0.4f, 0.4f, 0.4f));
    b->SetMass(1, 0.1f, 0.1f, 0.1f);
    b->AddWorldForce(DVector3(0, -10, 0));
    b->SetPosition(DVector3(float(g * 2 - strips) + 1, 0.45f, 0));
    b->SetVelocity(DVector3(0.5f, -3, 3));
    b->GetBody()->SetMaterialGroup(g);
    balls.push_back(std::move(b));
  }
  for (int frame = 0; frame < 3; frame++) {
    for (int i = 0; i < 10; i++) world->Update(0.001f);
    for (auto& b : balls) {
      b->Sync(0.001f);
      const DVector3& p = b->GetPosition();
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
    }
    mgr.UpdateContactSounds();
  }
  return 0;
}
