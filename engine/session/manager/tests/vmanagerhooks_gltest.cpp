// The manager's start-up on a real window and the sample installation, as
// a race host starts it: every start-up step that finds its slot still
// empty is on the engine's written list of those left to a host or to a
// later library, each with its reason.
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_emptySteps;
void RecordEmpty(const char* step, bool filled) {
  if (!filled) g_emptySteps.push_back(step);
}

}  // namespace

TEST(VManagerHooks_Display, TheStartUpLeavesEmptyOnlyTheWrittenManagerSlots) {
  testkit::TempDir dir{true};
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Session GL test", 400, 300));
  marlGetDGlobal();
  g_emptySteps.clear();
  VManager::SetStepHook(RecordEmpty);
  auto* m = new VManager(0);
  ASSERT_TRUE(m->Create());
  VManager::SetStepHook(nullptr);
  std::vector<std::string> empty = g_emptySteps;
  int n = 0;
  const VManagerHooks::HostSlot* slots = VManagerHooks::HostManagerSlots(&n);
  std::vector<std::string> written;
  for (int i = 0; i < n; i++) {
    written.push_back(slots[i].member);
    EXPECT_GT(std::string(slots[i].reason).size(), 10u) << written.back() << ": a reason";
  }
  std::sort(empty.begin(), empty.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(empty, written);
  delete m;
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
}
