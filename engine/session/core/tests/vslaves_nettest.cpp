// Slave start-up: the datagrams the spawners get, caught by a UDP receiver
// on 127.0.0.1 at a free port: the start and stop commands, the default
// folder, the end of the host list, hosts that do not resolve and
// slaves.auto_start at 0.
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vslaves.h>
#include <tessel/qinfo.h>
#include <wirra/qnet.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/loopbackudp.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Points the slaves' addresses at a local UDP receiver and compares the datagrams that arrive, in
// order, with the expected commands. Ini writes a slaves block with the receiver's port and loads
// it, and Start or Stop sends from that tree. The pause between datagrams is replaced by a
// function that counts in this global, which SetUp sets back to 0 for each test. The last test
// goes through the manager and console commands instead.
int g_pauses = 0;

class VSlavesNet : public ::testing::Test {
 protected:
  void SetUp() override {
    qnInit();
    g_pauses = 0;
    VSlaves::SetSleep([](int ms) {
      EXPECT_EQ(ms, 50);
      g_pauses++;
    });
  }
  void TearDown() override { VSlaves::SetSleep(nullptr); }
  // A main tree of the slaves block (the port is the receiver's).
  std::unique_ptr<QInfo> Ini(const std::string& keys) {
    // The closing brace follows the keys directly, so the keys passed in have to end with a line
    // break.
    testkit::WriteFile("slaves.ini", "slaves\n{\n  port=" + std::to_string(rx.port) + "\n" + keys + "}\n");
    return std::make_unique<QInfo>("slaves.ini");
  }

  testkit::TempDir dir{true};
  testkit::LoopbackUdp rx;
};

}  // namespace

TEST_F(VSlavesNet, StartSendsTheFolderThenTheCommandLineToEachSlave) {
  auto info =
      Ini("  slave1=127.0.0.1\n  dir1=d:\\race\\vorta\n  cmd1=vorta.exe -slave 1\n"
          "  slave2=localhost\n  cmd2=\n");
  // The result counts datagrams: two slaves with a chdir and a run each make 4. The folder goes
  // first so that it is set when the program is run.
  EXPECT_EQ(VSlaves::Start(info.get()), 4);
  // Slave 2 has no dir2 and gets the default folder; its empty cmd2 still sends a "run " with
  // nothing after it.
  EXPECT_EQ(rx.All(100), (std::vector<std::string>{"chdir d:\\race\\vorta", "run vorta.exe -slave 1",
                                                   "chdir c:\\sims\\vorta", "run "}));
  // One pause for each datagram, the last one included.
  EXPECT_EQ(g_pauses, 4);
}

TEST_F(VSlavesNet, TheFirstMissingHostEndsTheList) {
  // No host for slave 1: nothing is sent.
  auto none = Ini("  slave2=127.0.0.1\n");
  EXPECT_EQ(VSlaves::Start(none.get()), 0);
  EXPECT_TRUE(rx.All(50).empty());
  // Slaves 1 and 3, no 2: slave 1 only.
  auto gap = Ini("  slave1=127.0.0.1\n  cmd1=a\n  slave3=127.0.0.1\n  cmd3=c\n");
  // Only slave 1's two datagrams: the gap at 2 ends the list before slave 3 is looked at.
  EXPECT_EQ(VSlaves::Start(gap.get()), 2);
  EXPECT_EQ(rx.All(100), (std::vector<std::string>{"chdir c:\\sims\\vorta", "run a"}));
}

TEST_F(VSlavesNet, AHostThatDoesNotResolveIsSkippedNotSentToTheLastAddress) {
  // The .invalid domain is reserved and never resolves, so the test does not depend on a real name
  // being absent.
  auto info =
      Ini("  slave1=127.0.0.1\n  cmd1=one\n  slave2=nosuchhost.invalid\n  cmd2=two\n"
          "  slave3=127.0.0.1\n  cmd3=three\n");
  ReportCapture reports;
  // A host that does not resolve is passed over, unlike a missing one, which ends the list: slaves
  // 1 and 3 get two datagrams each. Reusing slave 1's address for slave 2 would make "run two"
  // arrive as well.
  EXPECT_EQ(VSlaves::Start(info.get()), 4);
  EXPECT_EQ(rx.All(100), (std::vector<std::string>{"chdir c:\\sims\\vorta", "run one",
                                                   "chdir c:\\sims\\vorta", "run three"}));
  EXPECT_TRUE(reports.Warned("can't resolve host 'nosuchhost.invalid' of slave 2; skipped"));
}

TEST_F(VSlavesNet, StopKillsOnlyWithAutoStart) {
  auto off = Ini("  slave1=127.0.0.1\n");
  // Without the auto_start key Stop sends nothing, whereas the Start calls above send without it.
  EXPECT_EQ(VSlaves::Stop(off.get()), 0);
  EXPECT_TRUE(rx.All(50).empty());
  EXPECT_EQ(g_pauses, 0);
  auto on = Ini("  auto_start=1\n  slave1=127.0.0.1\n  slave2=127.0.0.1\n");
  // Each slave gets two kills, one for the program and one for the dashboard.
  EXPECT_EQ(VSlaves::Stop(on.get()), 4);
  EXPECT_EQ(rx.All(100), (std::vector<std::string>{"kill vorta.exe", "kill dashboard.exe", "kill vorta.exe",
                                                   "kill dashboard.exe"}));
  // The folder and program names a Linux installation sets.
  auto linux =
      Ini("  auto_start=1\n  default_dir=/opt/vorta\n  program=vorta\n  dashboard=dashboard\n"
          "  slave1=127.0.0.1\n  cmd1=./vorta\n");
  // There is no dir1, so default_dir supplies the folder. Both calls are made before the receiver
  // is read, so one read returns all four datagrams.
  EXPECT_EQ(VSlaves::Start(linux.get()), 2);
  EXPECT_EQ(VSlaves::Stop(linux.get()), 2);
  EXPECT_EQ(rx.All(100),
            (std::vector<std::string>{"chdir /opt/vorta", "run ./vorta", "kill vorta", "kill dashboard"}));
}

TEST_F(VSlavesNet, ConsoleWordsReachTheManagersSlaves) {
  // Written before the manager is constructed, so that its settings hold this receiver's port.
  testkit::WriteFile("vorta.ini", "slaves\n{\n  port=" + std::to_string(rx.port) +
                                      "\n  auto_start=1\n  slave1=127.0.0.1\n  cmd1=go\n}\n");
  auto manager = std::make_unique<VManager>(0);
  ASSERT_TRUE(manager->Create());
  // The second argument says where a command comes from, and it decides whether the words are
  // acted on: console and file are accepted here.
  ExecCommand("start slaves", VCMD_CONSOLE);
  ExecCommand("stop slaves", VCMD_FILE);
  // Peers and scripts reach neither.
  ExecCommand("start slaves", VCMD_NETWORK);
  ExecCommand("start slaves", VCMD_SCRIPT);
  // A single chdir and run pair shows that Create sent nothing itself with auto_start on, and that
  // the network and script commands sent nothing either.
  EXPECT_EQ(rx.All(100), (std::vector<std::string>{"chdir c:\\sims\\vorta", "run go", "kill vorta.exe",
                                                   "kill dashboard.exe"}));
}
