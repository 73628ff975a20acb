// What the scene tests share: the graphics global made and released around
// each test (its clean-up is taken by the fixture, not by an application),
// a scene with a FakeRenderer, and small node kinds that record their
// visits.
#pragma once

#include "support/fakerenderer.h"

#include <marl/dbox.h>
#include <marl/dglobal.h>
#include <world/worldgraphicsnode.h>
#include <world/worldnode.h>
#include <world/worldrenderblock.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace worldtest {

// The order of visits across all recording nodes ("enter:a", "leave:a",
// "update:a", "post:a", "postleave:a").
std::vector<std::string>& Log();

// A plain node that records its visits.
class TestNode : public WorldNode {
 public:
  TestNode(WorldScene* scene, const char* name) : WorldNode(scene, name, "test") {}
  const char* TypeName() const override { return "test"; }
  int Enter(WorldTraversal*) override;
  int Leave(WorldTraversal*) override;
  int Update(float dt) override;
  int PostFrameEnter(WorldTraversal*) override;
  void PostFrameLeave(WorldTraversal*) override;
  int enterResult = 0;
  float lastDt = 0;
};

// A graphics node with a box that yields one block per view.
class BlockNode : public WorldGraphicsNode {
 public:
  // A cube of half size h around the centre, culled by its box.
  BlockNode(WorldScene* scene, const char* name, DVector3 centre = DVector3(), float h = 0.5f);
  const char* TypeName() const override { return "block"; }
  int Enter(WorldTraversal*) override;
  int Leave(WorldTraversal*) override;
  int enters = 0, leaves = 0;
  // The traversal's depth and model matrix at the last Enter.
  int seenDepth = -1;
  DMatrix4 seenModel;
};

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A scene with a FakeRenderer; the camera at the origin looking down -z
  // with a 90 degree view, far plane 100.
  std::unique_ptr<WorldScene> MakeScene();
};

}  // namespace worldtest
