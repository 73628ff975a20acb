// The engine console's output path, absolute (no peer does the same job):
// Printf with the log open, Printf with a network output host on loopback,
// and painting a full box of 30 lines on the application's window.
#include "appwindow.h"

#include <engine/net/vconsole.h>
#include <engine/session/enginehelpers.h>
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The three benchmarks differ in these arguments alone: an empty host means no network output, an
// empty log name no log file.
std::unique_ptr<VConsole> MakeConsole(const char* host, const char* log, bool open) {
  VConsoleNetSettings net;
  net.open = open;
  return std::make_unique<VConsole>(0, 400, 480, 200, 30, 0, host, open ? 0 : 26000, 0, log,
                                    VConsole::ENABLED | VConsole::PAINT, net);
}

}  // namespace

static void BM_VConsole_PrintfLogged(benchmark::State& state) {
  testkit::TempDir dir(true);
  // The folder is made before the console, whose log must already be open when the constructor
  // returns (checked below).
  std::filesystem::create_directories("data/dump");
  SetScreenScaleWindow(800, 600);
  auto con = MakeConsole("", "bench.txt", false);
  // SkipWithError does not leave the function: the timed loop then runs no iterations and the
  // clean-up after it still happens.
  if (!con->IsLogOpen()) state.SkipWithError("the log did not open");
  int i = 0;
  for (auto _ : state) {
    // The changing number keeps the text from repeating: i = 2 gives "lap 2: sector time 63.234".
    con->Printf("lap %d: %s %.3f\n", i, "sector time", 61.234 + i);
    i++;
  }
  state.SetItemsProcessed(state.iterations());
  // The console goes while the screen scale it was made under is still set; leaving it to the end
  // of the scope would reverse that order.
  con.reset();
  ResetScreenScale();
}
BENCHMARK(BM_VConsole_PrintfLogged);

static void BM_VConsole_PrintfNetworkHost(benchmark::State& state) {
  qnInit();
  SetScreenScaleWindow(800, 600);
  // The output host: a loopback socket that drops what it gets.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed address has port 0, so bind takes a free port and getsockname writes the chosen one
  // back here for the host string.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  auto con = MakeConsole(host.c_str(), "", true);
  if (!con->HasOutputHost()) state.SkipWithError("no output host");
  char sink[2048];
  int i = 0;
  for (auto _ : state) {
    con->Printf("lap %d: %s %.3f\n", i, "sector time", 61.234 + i);
    i++;
    // Empties the socket without waiting, so unread datagrams do not pile up. This runs inside the
    // timed loop, so the figure includes the receiving calls.
    while (::recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
    }
  }
  state.SetItemsProcessed(state.iterations());
  con.reset();
  ::close(fd);
  ResetScreenScale();
}
BENCHMARK(BM_VConsole_PrintfNetworkHost);

static void BM_VConsole_PaintFullBox(benchmark::State& state) {
  std::string error;
  if (!bench::OpenAppWindow("benchconsole", "console bench", 800, 600, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SetScreenScaleWindow(800, 600);
  marlGetDGlobal();
  DTexFont font((std::string(VT_SOURCE_DIR) + "/data/fonts/din14").c_str());
  if (font.GetGlyphCount() == 0) {
    state.SkipWithError("no font (build the texfonts target)");
    return;
  }
  auto con = MakeConsole("", "", false);
  // The font is declared before the console and so outlives it.
  con->SetFont(&font);
  for (int i = 0; i < 30; i++) con->Printf("line %02d of the console box, with some words to paint\n", i);
  for (auto _ : state) {
    con->Paint();
    // Waits until the GL has carried out the drawing; otherwise the loop would time little more
    // than the queueing of commands.
    DGL::Get().Finish();
  }
  // Items are painted lines, 30 per iteration.
  state.SetItemsProcessed(state.iterations() * 30);
  con.reset();
  ResetScreenScale();
}
BENCHMARK(BM_VConsole_PaintFullBox)->Unit(benchmark::kMicrosecond);
