// Shared by the tests of the reporters, the program log and ini trees.
#pragma once

#include <gtest/gtest.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// A tree read from text, without a file behind it.
inline std::unique_ptr<QInfo> IniFromText(const std::string& text, int flags = 0) {
  auto info = std::make_unique<QInfo>("", flags | QInfo::QUIET);
  info->ReadText(text.data(), text.size());
  return info;
}

// Every test starts from the reporting state of a fresh process, in its own
// working folder (where QLOG.txt lands). The installation hooks, which the OS
// utilities may have set, go back to the defaults for the test and are
// restored after it.
class FreshLog : public ::testing::Test {
 protected:
  void SetUp() override {
    qlog_resetstate();
    appName = qlog_setappnamehook(nullptr);
    msgBox = qlog_setmsgboxhook(nullptr);
    stack = qlog_setstackhook(nullptr);
    exitHook = qlog_setexithook(nullptr);
    path = qlog_setpathhook(nullptr);
  }
  void TearDown() override {
    qlog_resetstate();
    qlog_setappnamehook(appName);
    qlog_setmsgboxhook(msgBox);
    qlog_setstackhook(stack);
    qlog_setexithook(exitHook);
    qlog_setpathhook(path);
  }

  testkit::TempDir dir{true};

 private:
  QAppNameHook appName = nullptr;
  QMsgBoxHook msgBox = nullptr;
  QStackHook stack = nullptr;
  QExitHook exitHook = nullptr;
  QPathHook path = nullptr;
};
