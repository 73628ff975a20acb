// Fuzz target: the tree-collision cache reader (NTRE header and the physics
// layer's tree stream). Each input is read as it is and once more with its
// checksum mended, so the checks behind the checksum are reached too. A
// stream that loads must be a tree that is safe to collide with: a ball and
// a box as large as the world are dropped on it for a few steps, and the
// tree written again must give the same bytes.
#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <platform/physics.h>
#include <tessel/qfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace {

bool Append(void* context, const void* data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return true;
}

void Fall(PNewtonBody* b, float) {
  b->AddForce(DVector3(0, -10, 0));
}

void Load(PNewtonWorld* world, const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  QFile file("fuzz.bin", bytes.data(), int(bytes.size()));
  PNewtonGeom geom(world);
  if (!geom.LoadTree(&file, "fuzz.bin")) {
    if (geom.GetCollision() || geom.GetFlags()) std::abort();  // a failed load changes nothing
    return;
  }
  if (!(geom.GetFlags() & PNewtonGeom::TREE_COMPLETE)) std::abort();
  std::vector<uint8_t> again;
  if (!platform::PhysShapeTreeSerialize(geom.GetCollision(), Append, &again)) std::abort();
  if (size < 16 || again.size() != size - 16 || std::memcmp(again.data(), data + 16, again.size()) != 0)
    std::abort();

  PNewtonBody ground(world, &geom);
  PNewtonGeom ballShape(world), boxShape(world);
  ballShape.CreateSphere(0.5f, 0.5f, 0.5f);
  boxShape.CreateBox(200, 200, 200);
  PNewtonBody ball(world, &ballShape), box(world, &boxShape);
  for (PNewtonBody* b : {&ball, &box}) {
    b->SetMassMatrix(1, 1, 1, 1);
    b->SetForceCallback(Fall);
  }
  DMatrix4 m;
  m.Translate(0, 1, 0);
  ball.SetMatrix(m);
  for (int i = 0; i < 5; i++) world->Update(0.001f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > (size_t(1) << 20)) return 0;
  static PNewtonWorld* world = new PNewtonWorld();
  Load(world, data, size);
  // The same with the checksum that ends the stream made right.
  if (size >= 16 + 4) {
    std::vector<uint8_t> mended(data, data + size);
    const uint32_t c = platform::PhysStreamChecksum(mended.data() + 16, size - 16 - 4);
    for (int k = 0; k < 4; k++) mended[size - 4 + size_t(k)] = uint8_t(c >> (8 * k));
    Load(world, mended.data(), size);
  }
  return 0;
}
