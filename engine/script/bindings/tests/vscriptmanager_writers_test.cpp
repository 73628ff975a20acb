// What the manager does for the people who write scripts: a source that
// fails is reported once however many cars load it, until it changes; the
// scripts' file writes count against the caps it is given; the real time
// its lists take is kept for the statistics.
#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/scriptbindrig.h"

TEST(VScriptManager_Writers, AFailingSourceIsReportedOnceUntilItChangesOrTheScriptsLoadAnew) {
  ScriptBindRig rig;
  VScriptLoaderTarget target(&rig.mgr);
  const std::string src = rig.dir.file("car.vsx"), out = rig.dir.file("car.vcx");
  testkit::WriteFile(src, "int $a = 1\n$a = $speed\n");
  ReportCapture reports;
  // As each car of a kind loads the same script.
  for (int car = 0; car < 3; car++) {
    EXPECT_FALSE(target.Compile(src.c_str(), out.c_str()));
    EXPECT_EQ(target.LastCompileRepeated(), car > 0);
    EXPECT_NE(std::string(target.GetErrorText())
                  .find("'$speed' is not a valid constant value. Undefined variable: no variable of that "
                        "name is declared where it is used. line 2"),
              std::string::npos)
        << target.GetErrorText();
  }
  EXPECT_EQ(reports.Count("'$speed' is not a valid constant value."), 1) << reports.All();
  // Changed so that the message changes (here its line), it is news.
  testkit::WriteFile(src, "int $b = 0\nint $a = 1\n$a = $speed\n");
  EXPECT_FALSE(target.Compile(src.c_str(), out.c_str()));
  EXPECT_FALSE(target.LastCompileRepeated());
  EXPECT_EQ(reports.Count("'$speed' is not a valid constant value. Undefined variable: no variable of that "
                          "name is declared where it is used. line 3"),
            1)
      << reports.All();
  // Mended, it compiles; broken again, or loaded anew, it is reported again.
  testkit::WriteFile(src, "int $a = 1\n$a = 2\n");
  EXPECT_TRUE(target.Compile(src.c_str(), out.c_str()));
  EXPECT_FALSE(target.LastCompileRepeated());
  testkit::WriteFile(src, "int $a = 1\n$a = $speed\n");
  EXPECT_FALSE(target.Compile(src.c_str(), out.c_str()));
  EXPECT_EQ(reports.Count("'$speed' is not a valid constant value. Undefined variable: no variable of that "
                          "name is declared where it is used. line 2"),
            2)
      << reports.All();
  rig.mgr.RemoveAllScripts();
  EXPECT_FALSE(target.Compile(src.c_str(), out.c_str()));
  EXPECT_FALSE(target.LastCompileRepeated());
  EXPECT_EQ(reports.Count("'$speed' is not a valid constant value. Undefined variable: no variable of that "
                          "name is declared where it is used. line 2"),
            3)
      << reports.All();
}

TEST(VScriptManager_Writers, ScriptsWriteWithinTheCapsTheManagerIsGiven) {
  ScriptBindRig rig;
  testkit::TempDir files(true);
  std::filesystem::create_directories("data/scripts");
  rig.mgr.SetWriteLimits(100, 0);
  EXPECT_EQ(rig.mgr.GetWriteBudget().perFile, 100);
  EXPECT_EQ(rig.mgr.GetWriteBudget().perRun, QScriptWriteBudget::DEFAULT_PER_RUN);
  rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
  // A line of seven bytes a tick into one file: the fifteenth would pass
  // 100 bytes and is dropped whole, and so are the lines after it, reported
  // once. The file ends with its last whole line.
  VScriptEntry* e =
      rig.Add(VScriptManager::KIND_PHYSICS,
              "file $log\nopen $log at \"log.txt\"\nwhile 1 {\n  write \"lap 12\\n\" in $log\n  "
              "interrupt\n}\n");
  ASSERT_NE(e, nullptr) << rig.mgr.GetCompileMessage().cstr();
  ReportCapture reports;
  for (int t = 1; t <= 30; t++) rig.Tick(VScriptManager::KIND_PHYSICS, t);
  EXPECT_EQ(e->state, QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.mgr.GetWriteBudget().written, 98);
  EXPECT_EQ(
      reports.Count("File 'log.txt' holds 98 bytes; 7 more would pass 100, the most for one file "
                    "(scripts.max_file_bytes): this write and all further ones to it are dropped. In '"),
      1)
      << reports.All();
  EXPECT_EQ(reports.Total(), 1) << reports.All();
  rig.mgr.RemoveAllScripts();
  std::string lines;
  for (int i = 0; i < 14; i++) lines += "lap 12\n";
  EXPECT_EQ(testkit::ReadFile("data/scripts/files/log.txt"), lines);
}

TEST(VScriptManager_Writers, TheTimeEachListTakesIsKeptPerSecond) {
  ScriptBindRig rig;
  rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
  ASSERT_NE(rig.Add(VScriptManager::KIND_PHYSICS, "int $i = 0\nwhile $i < 2000 { ++$i }\n"), nullptr);
  EXPECT_EQ(rig.mgr.GetRunTime(VScriptManager::KIND_PHYSICS).msPerSecond, 0.0);
  // Ticks for a little over a second of real time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
  for (int t = 1; std::chrono::steady_clock::now() < end; t++) {
    rig.Tick(VScriptManager::KIND_PHYSICS, t);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  rig.Tick(VScriptManager::KIND_PHYSICS, 100000);
  const VScriptManager::RunTime t = rig.mgr.GetRunTime(VScriptManager::KIND_PHYSICS);
  EXPECT_GT(t.msPerSecond, 0.0);
  EXPECT_LT(t.msPerSecond, 1000.0);
  EXPECT_GT(t.longestTickMs, 0.0);
  EXPECT_EQ(rig.mgr.GetRunTime(VScriptManager::KIND_PAINT).msPerSecond, 0.0);
}
