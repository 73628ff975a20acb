// Network messages: packing and unpacking a typical car-state message, and
// messages per second through one ENet server and client on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <tessel/qdebug.h>
#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

namespace {

// A car's state as the multiplayer session sends it: ids, a name, position,
// orientation, velocities, wheel states and controls.
void PackCarState(QNMessage& m, int i) {
  m.Reset(true);
  m.AddChar(3);
  m.AddInt(500 + i);
  m.AddString("car_01");
  float pos[3] = {1.5f * float(i), 2.0f, -3.25f};
  float rot[4] = {0.0f, 0.7071f, 0.0f, 0.7071f};
  float vel[6] = {10.0f, 0.0f, 0.5f, 0.0f, 0.1f, 0.0f};
  float wheels[16] = {};
  m.AddFloats(pos, 3);
  m.AddFloats(rot, 4);
  m.AddFloats(vel, 6);
  m.AddFloats(wheels, 16);
  m.AddShort(int16_t(i & 0x7FFF));
  m.AddBool(true);
}

void BM_QNMessage_Pack(benchmark::State& state) {
  QNMessage m;
  int i = 0;
  for (auto _ : state) {
    PackCarState(m, i++);
    benchmark::DoNotOptimize(m.GetData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.GetLength());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QNMessage_Pack);

void BM_QNMessage_Unpack(benchmark::State& state) {
  QNMessage m;
  PackCarState(m, 7);
  float f[29];
  char name[32];
  for (auto _ : state) {
    m.Rewind(true);
    benchmark::DoNotOptimize(m.GetChar());
    benchmark::DoNotOptimize(m.GetInt());
    m.GetString(name, sizeof(name));
    m.GetFloats(f, 29);
    benchmark::DoNotOptimize(m.GetShort());
    benchmark::DoNotOptimize(m.GetBool());
    benchmark::DoNotOptimize(f[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QNMessage_Unpack);

int FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(sa);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    port = ntohs(sa.sin_port);
  }
  ::close(fd);
  return port;
}

void Quiet(const char*) {}

// Batches of 100 reliable car-state messages from the client until the
// server has read all of them; items per second are messages per second.
void RunThroughENet(benchmark::State& state) {
  QNServer server;
  int port = 0;
  for (int t = 0; t < 5 && !port; t++) {
    port = FreeUdpPort();
    if (!server.Create(port, 4, "127.0.0.1")) port = 0;
  }
  QNClient client;
  if (!port || !client.Connect("127.0.0.1", port)) {
    state.SkipWithError("no loopback server");
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!client.IsConnected() && std::chrono::steady_clock::now() < deadline) {
    server.Receive();
    client.Receive();
  }
  if (!client.IsConnected()) {
    state.SkipWithError("no connection");
    return;
  }
  const int batch = int(state.range(0));
  QNMessage m;
  int64_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; i++) {
      PackCarState(m, i);
      m.SetReliable();
      client.SendNow(&m);
    }
    client.Flush();
    int got = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got < batch && std::chrono::steady_clock::now() < deadline) {
      if (server.Receive()) got++;
      client.Receive();
    }
    if (got < batch) {
      state.SkipWithError("messages lost");
      break;
    }
    total += got;
  }
  state.SetItemsProcessed(total);
  // The server is not polled any more: leave without waiting for an answer.
  client.Abort();
}

void BM_QNMessage_ThroughENet(benchmark::State& state) {
  // Quiet while the server and client exist: their shut-down prints debug
  // lines too.
  QReportHook before = qdbg_sethook(Quiet);
  RunThroughENet(state);
  qdbg_sethook(before);
}
BENCHMARK(BM_QNMessage_ThroughENet)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
