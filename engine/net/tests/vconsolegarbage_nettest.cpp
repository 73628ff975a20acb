// The manager's console with its network ports on 127.0.0.1 (free ports): a
// command datagram of binary bytes is answered that it was not understood,
// and the answer (and the warning in the log) shows the line's printable
// characters as they are and every other byte escaped, so a peer's bytes
// never reach another terminal or the log as they came.
#include <engine/net/vconsole.h>

#include "support/freeport.h"

#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <testkit/files.h>
#include <testkit/loopbackudp.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

TEST(VConsoleGarbage, ABinaryDatagramIsAnsweredWithItsBytesEscaped) {
  qnInit();
  testkit::TempDir dir(true);
  const int port = FreeUdpPort(), portMT = FreeUdpPort();
  ASSERT_GT(port, 0);
  testkit::WriteFile("vorta.ini", "console\n{\n  port=" + std::to_string(port) +
                                      "\n  port_mt=" + std::to_string(portMT) + "\n}\n");
  VCommandWords::ResetDefaults();
  InstallEngineConsole(true);
  {
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    testkit::LoopbackUdp peer;
    // Escape sequences, bytes above 127, a tab and a line break among
    // letters that start no word.
    const char bytes[] = "zq\x1b[2J\x07\xff\xfe\t\r\nok\x01!";
    const std::string garbage(bytes, sizeof bytes - 1);
    ReportCapture rc;
    peer.Send(port, garbage);
    bool ran = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ran && std::chrono::steady_clock::now() < end) {
      ran = manager.PollConsole();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ran);
    const std::string shown = "zq\\x1B[2J\\x07\\xFF\\xFE\\x09\\x0D\\x0Aok\\x01!";
    std::string answer;
    bool found = false;
    while (!found && peer.Recv(&answer, 1000)) found = answer.find("Did not understand") != std::string::npos;
    ASSERT_TRUE(found) << "the sender is answered";
    EXPECT_EQ(answer, "** Did not understand '" + shown + "'");
    for (char c : answer) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(static_cast<unsigned char>(c));
    EXPECT_TRUE(rc.Warned("** Did not understand '" + shown + "'")) << rc.All();
  }
  VManager::SetConsoleMaker(nullptr);
  VCommandWords::ResetDefaults();
}
