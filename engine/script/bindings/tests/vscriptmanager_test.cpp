/*
 * Drives a script manager by hand through a rig that compiles short sources, adds them to a
 * numbered list and ticks that list at a time the test picks. The scripts answer through their
 * keep statements, and the tests compare the joined text with what the passes should have
 * produced. A list must exist before a script can go into it; list 0 is there from the start,
 * while lists 1 and 2 are made by AddList or by a load. Further tests cover removal, files that
 * are refused, calls from a second thread, the loader and the step limit.
 */
#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptpainter.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/scriptbindrig.h"

TEST(VScriptManager, StartsWithTheRunOnceListOnly) {
  ScriptBindRig rig;
  EXPECT_TRUE(rig.mgr.HasList(0));
  EXPECT_FALSE(rig.mgr.HasList(1));
  EXPECT_FALSE(rig.mgr.HasList(2));
  // Compiled files are checked against this text and version when they load;
  // ABadFileIsWarnedAndNotAdded alters each of the two in turn.
  EXPECT_EQ(rig.mgr.GetHeader().text, "VScript");
  EXPECT_EQ(rig.mgr.GetHeader().version, 950);
  // A kind without a list takes nothing, silently.
  ReportCapture rc;
  EXPECT_EQ(rig.Add(2, "keep 1\n"), nullptr);
  EXPECT_TRUE(rc.Warnings().empty());
  EXPECT_TRUE(rig.mgr.AddList(2));
  EXPECT_FALSE(rig.mgr.AddList(2));
  VScriptEntry* e = rig.Add(2, "keep 1\n");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->state, 2);
  EXPECT_FALSE(e->killAfterRun);
  EXPECT_EQ(e->owner, nullptr);
}

TEST(VScriptManager, WaitResumesOnTheTickAfterItsTimeRunsOut) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  ASSERT_NE(rig.Add(2, "keep simtime\nwait 500\nkeep simtime\n"), nullptr);
  // Each value from 1000 to 1502 is ticked, so the resuming tick is pinned exactly. The wait begun
  // at 1000 has its 500 at 1500, but the script goes on only at 1501, where it also reaches its
  // end.
  for (int t = 1000; t <= 1502; t++) rig.Tick(2, t);
  // The pass restarted at 1502 and waits again.
  EXPECT_EQ(rig.Kept(), "1000, 1501, 1502");
}

TEST(VScriptManager, RunOnceScriptsRunOnceAndGoOnTheNextTick) {
  ScriptBindRig rig;
  const std::string path = rig.Build("keep 7\n");
  ASSERT_TRUE(rig.mgr.AddRunOnceScript(path.c_str()));
  ASSERT_TRUE(rig.mgr.GetEntry(0, 0)->killAfterRun);
  rig.Tick(0, 128);
  EXPECT_EQ(rig.Kept(), "7");
  // A finished script stays in the list until the next tick, which takes it off without running it
  // again.
  EXPECT_EQ(rig.mgr.GetScriptCount(0), 1);
  rig.Tick(0, 256);
  EXPECT_EQ(rig.Kept(), "7");
  EXPECT_EQ(rig.mgr.GetScriptCount(0), 0);
}

TEST(VScriptManager, KillAfterRunTakesOnlyOne) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  ASSERT_NE(rig.Add(2, "set kill after run 1\nkeep get kill after run\n", nullptr, "a"), nullptr);
  ASSERT_NE(rig.Add(2, "set kill after run 2\nkeep get kill after run\n", nullptr, "b"), nullptr);
  // Tick 1 keeps 1 from a and 0 from b. Script a does not run again, so ticks 2 and 3 add one 0
  // each, both from b.
  rig.Tick(2, 1);
  rig.Tick(2, 2);
  rig.Tick(2, 3);
  // 2 is not 1: the second script keeps running.
  EXPECT_EQ(rig.Kept(), "1, 0, 0, 0");
  EXPECT_EQ(rig.mgr.GetScriptCount(2), 1);
}

TEST(VScriptManager, IntervalIsTheFirstTickTimeUntilTheScriptWaits) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  ASSERT_NE(rig.Add(2, "keep interval\nwait 1\nkeep interval\n"), nullptr);
  // Tick 5 keeps 5 and starts the wait, tick 6 keeps nothing, tick 7 resumes and keeps 1, and tick
  // 8 starts a new pass that keeps 1 again.
  for (int t = 5; t <= 8; t++) rig.Tick(2, t);
  EXPECT_EQ(rig.Kept(), "5, 1, 1");
  ScriptBindRig once;
  once.mgr.AddList(2);
  ASSERT_NE(once.Add(2, "keep interval\n"), nullptr);
  // Without a wait the value stays at the first tick's 5, although the ticks are 1 apart.
  for (int t = 5; t <= 7; t++) once.Tick(2, t);
  EXPECT_EQ(once.Kept(), "5, 5, 5");
}

TEST(VScriptManager, RemovingAnOwnersScriptsKeepsTheOthersInOrder) {
  ScriptBindRig rig;
  rig.mgr.AddList(1);
  // An owner is known by its address alone here, so two plain ints can stand for cars.
  int carA = 0, carB = 0;
  ASSERT_NE(rig.Add(1, "keep 1\n", &carA, "a1"), nullptr);
  ASSERT_NE(rig.Add(1, "keep 2\n", nullptr, "t"), nullptr);
  ASSERT_NE(rig.Add(1, "keep 3\n", &carB, "b"), nullptr);
  ASSERT_NE(rig.Add(1, "keep 4\n", &carA, "a2"), nullptr);
  // Takes out the first and the last of the four; the script without an owner and the one of carB
  // must keep their places.
  rig.mgr.RemoveOwnerScripts(&carA);
  rig.Tick(1, 0);
  EXPECT_EQ(rig.Kept(), "2, 3");
  EXPECT_TRUE(rig.mgr.HasList(1));
}

TEST(VScriptManager, RemoveAllDropsTheListsUntilTheyAreAddedAgain) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  ASSERT_NE(rig.Add(2, "keep 1\n"), nullptr);
  rig.mgr.RemoveAllScripts();
  EXPECT_FALSE(rig.mgr.HasList(0));
  EXPECT_FALSE(rig.mgr.HasList(2));
  const std::string path = rig.Build("keep 5\n", "once");
  // The file itself is good, but list 0 went with the others, so there is nothing to add it to.
  EXPECT_FALSE(rig.mgr.AddRunOnceScript(path.c_str()));
  rig.Tick(0, 0);  // makes the run-once list again
  EXPECT_TRUE(rig.mgr.AddRunOnceScript(path.c_str()));
}

TEST(VScriptManager, RemovalFromInsideARunWaitsForTheWalkToEnd) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  // The removal comes between two keeps of the running script. Both still arrive, and so does the
  // 3 of script b, because the lists are dropped only after the walk; dropping them at once would
  // destroy the script in the middle of its own run.
  ASSERT_NE(rig.Add(2, "keep 1\nremove all\nkeep 2\n", nullptr, "a"), nullptr);
  ASSERT_NE(rig.Add(2, "keep 3\n", nullptr, "b"), nullptr);
  rig.Tick(2, 1);
  EXPECT_EQ(rig.Kept(), "1, 2, 3");
  EXPECT_FALSE(rig.mgr.HasList(2));
  EXPECT_EQ(rig.mgr.GetCurrent(), nullptr);
}

TEST(VScriptManager, ABadFileIsWarnedAndNotAdded) {
  ScriptBindRig rig;
  const std::string good = rig.Build("keep 1\n");
  std::string bytes = testkit::ReadFile(good);
  bytes[2] = 'X';  // "VScript" becomes "XScript"
  const std::string bad = rig.dir.file("bad.vcx");
  testkit::WriteFile(bad, bytes);
  // Versions around 950.
  auto withVersion = [&](const char* name, int version) {
    std::string v = testkit::ReadFile(good);
    // The seven letters start at byte 2, so the version fills bytes 9 to 12, lowest byte first:
    // 949 is 0x3B5 and is written as B5 03 00 00.
    for (int b = 0; b < 4; b++)
      v[9 + static_cast<size_t>(b)] = static_cast<char>(uint32_t(version) >> (8 * b));
    testkit::WriteFile(rig.dir.file(name), v);
    return rig.dir.file(name);
  };
  const std::string older = withVersion("older.vcx", 949), newer = withVersion("newer.vcx", 951);
  const struct {
    std::string path, text;
  } cases[] = {
      {bad, "Error:The file is not a supported script file. " + bad},
      {rig.dir.file("missing.vcx"), "Error:No file loaded. " + rig.dir.file("missing.vcx")},
      {older, "Error:The compiled script file is older than the Virtual machine. " + older},
      {newer, "Error:The compiled script file is newer than the Virtual machine. " + newer},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so the single warning expected below belongs to this file
    // alone.
    ReportCapture rc;
    EXPECT_EQ(rig.mgr.AddScript(0, c.path.c_str()), nullptr);
    ASSERT_EQ(rc.Warnings().size(), 1u);
    EXPECT_EQ(rc.Warnings()[0], c.text + "\n");
  }
  EXPECT_EQ(rig.mgr.GetScriptCount(0), 0);
}

TEST(VScriptManager, AFailedCompileWarnsWithTheCompilersText) {
  ScriptBindRig rig;
  ReportCapture rc;
  // A failed compile shows as an empty path from Build.
  EXPECT_EQ(rig.Build("int $a = \"100%\" * 2\n"), "");
  ASSERT_FALSE(rc.Warnings().empty());
  EXPECT_NE(rc.Warnings().back().find("ERROR : "), std::string::npos);
  // The "%" of the text is printed as it is.
  EXPECT_EQ(std::string(rig.mgr.GetCompileMessage().cstr()), rc.Warnings().back());
}

TEST(VScriptManager, PaintScriptsRunOnlyOnTheMainThread) {
  ScriptBindRig rig;
  rig.mgr.AddList(1);
  ASSERT_NE(rig.Add(1, "keep 1\n"), nullptr);
  ReportCapture rc;
  // The thread is joined before the result is read, so an empty result means that the list was not
  // run, not that it had yet to run.
  std::thread([&] { rig.mgr.Run(1); }).join();
  EXPECT_EQ(rig.Kept(), "");
  rig.mgr.Run(1);
  EXPECT_EQ(rig.Kept(), "1");
}

TEST(VScriptPainter, ColourIsScaledAndTruncated) {
  ReportCapture rc;
  VScriptPainter p;
  EXPECT_EQ(p.GetColor().GetRGBA(), 0xFFFFFFFFu);
  // Channels are multiplied by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127 (0x7F),
  // 0.999 gives 254.7 and so 254 (0xFE). Red is the top byte of the packed value.
  p.SetColor(0.5f, 1.0f, 0.0f, 0.999f);
  EXPECT_EQ(p.GetColor().GetR(), 127);
  EXPECT_EQ(p.GetColor().GetRGBA(), 0x7FFF00FEu);
}

TEST(VScriptManager, ExitFromTheSteppingThreadWaitsForTheMainThread) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  ASSERT_NE(rig.Add(2, "exit\n"), nullptr);
  QEvent e;
  // Empties the queue first, so that what is found in it later can only come from the script.
  while (QEventNext(&e)) {
  }
  std::thread([&] { rig.mgr.Run(2); }).join();
  EXPECT_EQ(QEventCount(), 0);
  // List 2 does run on the other thread, but its exit is held back until this call, which turns it
  // into exactly one key press event.
  rig.mgr.RunMainThreadWork();
  ASSERT_TRUE(QEventNext(&e));
  EXPECT_EQ(e.type, QEvent::KEYPRESS);
  EXPECT_EQ(e.n, 27);
  EXPECT_FALSE(QEventNext(&e));
}

TEST(VScriptManager, TheLoaderHandsAnOwnersFoldersToTheManager) {
  ScriptBindRig rig;
  testkit::TempDir work(true);
  const std::string base = "data/tracks/t/scripts/";
  std::filesystem::create_directories(base + "paint");
  std::filesystem::create_directories(base + "physics");
  std::ofstream(work.file("paint.vsx")) << "keep 1\n";
  std::ofstream(work.file("physics.vsx")) << "keep 2\n";
  VScriptLoaderTarget target(&rig.mgr);
  ASSERT_TRUE(target.Compile(work.file("paint.vsx").c_str(), (base + "paint/a.vcx").c_str()));
  ASSERT_TRUE(target.Compile(work.file("physics.vsx").c_str(), (base + "physics/b.vcx").c_str()));
  EXPECT_STREQ(target.GetErrorText(), "");

  int track = 0;
  // The subfolder decides the list: paint goes to list 1 and physics to list 2. This test never
  // calls AddList, so the load has to provide both lists.
  ASSERT_TRUE(VScriptLoader::LoadOwner(&target, "data/tracks/t", &track));
  rig.Tick(1, 0);
  rig.Tick(2, 0);
  EXPECT_EQ(rig.Kept(), "1, 2");
  // A folder outside the working folder is refused; the owner's scripts go
  // with it.
  ReportCapture rc;
  EXPECT_FALSE(VScriptLoader::LoadOwner(&target, "../t", &track));
  // One call clears the owner's scripts from both lists, which is why the two counts are added up.
  target.RemoveScripts(&track);
  EXPECT_EQ(rig.mgr.GetScriptCount(1) + rig.mgr.GetScriptCount(2), 0);
  // A source that does not compile leaves the compiler's text.
  std::ofstream(work.file("bad.vsx")) << "int $a = \"x\" * 2\n";
  EXPECT_FALSE(target.Compile(work.file("bad.vsx").c_str(), work.file("bad.vcx").c_str()));
  EXPECT_NE(std::string(target.GetErrorText()).find("ERROR"), std::string::npos);
}

TEST(VScriptManager, EveryScriptIsBoundedAndAnEndlessOneStopsWithOneReport) {
  ScriptBindRig rig;
  EXPECT_EQ(rig.mgr.GetStepLimit(), VScriptManager::DEFAULT_STEP_LIMIT);
  rig.mgr.AddList(2);
  ASSERT_NE(rig.Add(2, "keep 1\n", nullptr, "before"), nullptr);
  VScriptEntry* endless = rig.Add(2, "int $n = 0\n\nwhile 1 { $n = $n + 1 }\n", nullptr, "endless");
  ASSERT_NE(endless, nullptr);
  ASSERT_NE(rig.Add(2, "keep 2\n", nullptr, "after"), nullptr);
  EXPECT_EQ(endless->vm->GetStepLimit(), VScriptManager::DEFAULT_STEP_LIMIT);
  ReportCapture rc;
  for (int t = 1; t <= 3; t++) rig.Tick(2, t);
  // The step goes on around it: the scripts before and after run every tick.
  EXPECT_EQ(rig.Kept(), "1, 2, 1, 2, 1, 2");
  // The stopped script keeps its place in the list but is not started again; otherwise ticks 2 and
  // 3 would each add a report.
  EXPECT_EQ(endless->state, QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(rig.mgr.GetScriptCount(2), 3);
  EXPECT_EQ(rc.Count("step limit reached"), 1) << rc.All();
  EXPECT_EQ(rc.Count("In '" + rig.dir.file("endless.vsx") + "' line 3."), 1) << rc.All();
  EXPECT_EQ(rc.Warnings().size(), 1u) << rc.All();
}

TEST(VScriptManager, AStepLimitReachesTheLoadedScriptsAndBelowOneMeansTheDefault) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  VScriptEntry* e = rig.Add(2, "int $i = 0\nwhile $i < 1000 do $i++ { }\nkeep $i\n");
  ASSERT_NE(e, nullptr);
  // Set after the script was loaded, so the new limit has to reach a machine that already exists.
  // 100 steps cannot cover 1000 rounds of the loop, so the keep behind it is never reached.
  rig.mgr.SetStepLimit(100);
  EXPECT_EQ(e->vm->GetStepLimit(), 100);
  ReportCapture rc;
  rig.Tick(2, 1);
  EXPECT_EQ(e->state, QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(rig.Kept(), "");
  for (int64_t limit : {int64_t{0}, int64_t{-5}}) {
    rig.mgr.SetStepLimit(limit);
    EXPECT_EQ(rig.mgr.GetStepLimit(), VScriptManager::DEFAULT_STEP_LIMIT);
  }
  // A script loaded afterwards runs under the new bound.
  ASSERT_NE(rig.Add(2, "int $i = 0\nwhile $i < 1000 do $i++ { }\nkeep $i\n", nullptr, "again"), nullptr);
  // The first script is still in its error state, so the single 1000 comes from the new one, which
  // also shows that the default leaves room for 1000 rounds.
  rig.Tick(2, 2);
  EXPECT_EQ(rig.Kept(), "1000");
}
