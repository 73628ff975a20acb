/*
 * Gives scene tests a fresh graphics global, an empty visit log and a ready scene. SetUp swaps in
 * a registrar that keeps no clean-up procedure, so the fixture itself must release the global, and
 * TearDown does so before handing registration back to the application. The recording nodes append
 * to one shared log, which shows the order of visits across nodes.
 */
#include "support/worldfixture.h"

#include <marl/dcamera.h>
#include <tessel/qapp.h>
#include <world/worldtraversal.h>

namespace worldtest {
namespace {
// Answers true as if the procedure were registered, but drops it.
bool TakeCleanup(void (*)()) {
  return true;
}
}  // namespace

std::vector<std::string>& Log() {
  // Lives for the whole process, so entries would leak between tests without the clear in SetUp.
  static std::vector<std::string> log;
  return log;
}

int TestNode::Enter(WorldTraversal*) {
  Log().push_back(std::string("enter:") + GetName());
  // Set by the test, to try how the traversal reacts to different results.
  return enterResult;
}

int TestNode::Leave(WorldTraversal*) {
  Log().push_back(std::string("leave:") + GetName());
  return 0;
}

int TestNode::Update(float dt) {
  lastDt = dt;
  Log().push_back(std::string("update:") + GetName());
  return 0;
}

int TestNode::PostFrameEnter(WorldTraversal*) {
  Log().push_back(std::string("post:") + GetName());
  return 0;
}

void TestNode::PostFrameLeave(WorldTraversal*) {
  Log().push_back(std::string("postleave:") + GetName());
}

BlockNode::BlockNode(WorldScene* scene, const char* name, DVector3 c, float h)
    : WorldGraphicsNode(scene, name, "block") {
  flags |= FLAG_CULL_BOX;
  // The box runs from c - h to c + h: half size 0.5 at the origin gives a unit cube.
  box.Set(c - DVector3(h, h, h), c + DVector3(h, h, h));
}

int BlockNode::Enter(WorldTraversal* t) {
  enters++;
  Log().push_back(std::string("enter:") + GetName());
  ReserveRenderBlock();
  seenDepth = t->depth;
  seenModel = t->model;
  return 0;
}

int BlockNode::Leave(WorldTraversal*) {
  leaves++;
  Log().push_back(std::string("leave:") + GetName());
  return 0;
}

void WorldTest::SetUp() {
  // Also run at the start, so that a global left by earlier code does not carry over.
  DGlobalCleanup();
  marlSetCleanupRegistrar(TakeCleanup);
  Log().clear();
}

void WorldTest::TearDown() {
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
}

std::unique_ptr<WorldScene> WorldTest::MakeScene() {
  auto s = std::make_unique<WorldScene>(FakeRenderer::Make);
  // Buffer objects stay off, as the renderer's default settings leave them.
  s->GetRenderer()->DisableFlags(WorldRendererBase::FLAG_VBO);
  DCamera* c = s->GetCamera();
  c->method = DCamera::METHOD_LOOKAT;
  c->position.Set(0, 0, 0);
  c->target.Set(0, 0, -1);
  c->fov = 90;
  c->aspect = 1;
  c->zFar = 100;
  return s;
}

}  // namespace worldtest
