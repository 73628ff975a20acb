// `./run.sh race` with a display, as a user starts it from a checkout: the
// race host opens its window in run/, the driver leaves with Escape, and
// the checkout's data/ is as it was: the driver's profile, the lap log and
// the track's compiled scripts are in run/data/. Run on a copy of the
// checkout (run.sh, data/ and the built race host; the set-up does
// nothing).
#include "support/racefixture.h"

#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/xdo.h"

namespace fs = std::filesystem;

namespace {

// Every file under the folder with its size and time of last change.
std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    const auto when = fs::last_write_time(it->path()).time_since_epoch().count();
    out[fs::relative(it->path(), root).string()] =
        std::to_string(fs::file_size(it->path())) + " " + std::to_string(when);
  }
  return out;
}

}  // namespace

TEST(RaceHostRunScriptE2E, AWindowRaceLeavesTheCheckoutsDataAsItWas) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  const fs::path source(VT_SOURCE_DIR);
  fs::create_directories("checkout/build/tools/racehost");
  fs::copy_file(source / "run.sh", "checkout/run.sh");
  testkit::WriteFile("checkout/setup.sh", "#!/bin/sh\nexit 0\n");
  fs::permissions("checkout/setup.sh", fs::perms::owner_all, fs::perm_options::add);
  fs::create_symlink(VT_RACEHOST_BIN, "checkout/build/tools/racehost/racehost");
  fs::copy(source / "data", "checkout/data", fs::copy_options::recursive);
  // What earlier runs and tests left there does not count.
  fs::remove_all("checkout/data/drivers");
  fs::remove_all("checkout/data/dump");
  const std::map<std::string, std::string> before = FilesUnder("checkout/data");
  ASSERT_FALSE(before.empty());

  // The race host in place of the script (run.sh ends in exec); the test's
  // end ends it if it is still running.
  const int pid = racehosttest::SpawnIn(
      "checkout", {"/bin/bash", "run.sh", "race", "--cars", "1", "--laps", "1", "--size", "320x240"});
  ASSERT_NE(pid, 0);
  ASSERT_EQ(xdo::FocusWindow(pid, "^Race host$"), 0) << "no race window";
  // Escape ends the race once it takes keys; pressed again until it does
  // (a bound for a race that never ends).
  int code = -1;
  bool ended = false;
  for (int i = 0; i < 90 && !ended; i++) {
    ASSERT_EQ(xdo::Run({"key", "Escape"}), 0);
    ended = platform::WaitProcess(pid, 2000, &code) == 1;
  }
  ASSERT_TRUE(ended) << "the race did not end on Escape";
  EXPECT_EQ(code, 3) << "broken off";

  EXPECT_TRUE(fs::is_regular_file("checkout/run/data/drivers/default/driver.ini"));
  EXPECT_TRUE(fs::is_regular_file("checkout/run/data/dump/laplog.txt"));
  const std::map<std::string, std::string> after = FilesUnder("checkout/data");
  for (const auto& [name, what] : after) {
    auto was = before.find(name);
    if (was == before.end())
      ADD_FAILURE() << "new in the checkout's data/: " << name;
    else
      EXPECT_EQ(what, was->second) << "changed in the checkout's data/: " << name;
  }
  EXPECT_EQ(after.size(), before.size());
}
