// Network messages: packing and unpacking a typical car-state message, and
// messages per second through one ENet server and client on 127.0.0.1.
// Side by side (sidebyside.h): packing and unpacking against a plain writer
// and reader that check the room and copy with memcpy, and the reliable
// messages against ENet used bare with the same time stamp.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <tessel/qdebug.h>
#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>
#include <wirra/qnmessagereader.h>
#include <wirra/qnserver.h>

#include "sidebyside.h"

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

// The peer: a writer and a reader over a fixed buffer that check the room of
// each value and copy it with memcpy (the host is little-endian, as the wire).
// The writer is aligned as the message is, so that wherever the two lie
// (locals, members, the heap) neither side's bytes cross a page boundary:
// a value written or read across one costs half as long again, and which
// side met one would otherwise be chance.
struct alignas(alignof(QNMessage)) MemcpyWriter {
  uint8_t data[QNMessage::MAX_LEN];
  int length = 0;
  bool Put(const void* v, int n) {
    if (n > QNMessage::MAX_LEN - length) return false;
    std::memcpy(data + length, v, size_t(n));
    length += n;
    return true;
  }
};

// Keeps, like the message, the read index and the time stamp of what it read
// last, for the code that looks at them afterwards.
struct MemcpyReader {
  const uint8_t* data = nullptr;
  int length = 0;
  int at = 0;
  int32_t stamp = 0;
  bool Get(void* v, int n) {
    if (n > length - at) return false;
    std::memcpy(v, data + at, size_t(n));
    at += n;
    return true;
  }
};

// The same car state as PackCarState, value by value.
void PackCarStatePeer(MemcpyWriter& w, int i) {
  w.length = 0;
  const int32_t stamp = 0;
  w.Put(&stamp, 4);
  const char id = 3;
  w.Put(&id, 1);
  const int32_t car = 500 + i;
  w.Put(&car, 4);
  const char name[] = "car_01";
  const uint16_t len = uint16_t(std::strlen(name));
  w.Put(&len, 2);
  w.Put(name, len);
  float pos[3] = {1.5f * float(i), 2.0f, -3.25f};
  float rot[4] = {0.0f, 0.7071f, 0.0f, 0.7071f};
  float vel[6] = {10.0f, 0.0f, 0.5f, 0.0f, 0.1f, 0.0f};
  float wheels[16] = {};
  w.Put(pos, sizeof(pos));
  w.Put(rot, sizeof(rot));
  w.Put(vel, sizeof(vel));
  w.Put(wheels, sizeof(wheels));
  const int16_t s = int16_t(i & 0x7FFF);
  w.Put(&s, 2);
  const uint8_t b = 1;
  w.Put(&b, 1);
}

// What one unpacking reads, to check both sides read the same. Aligned so
// that a record never straddles a page: on the stack one side's record
// otherwise crossed a page boundary or not by chance, and its stores took
// twice as long, whichever side it was.
struct alignas(256) CarState {
  char id;
  int32_t car;
  char name[32];
  float f[29];
  uint16_t s;
  bool b;
  bool operator==(const CarState& o) const {
    return id == o.id && car == o.car && std::strcmp(name, o.name) == 0 &&
           std::memcmp(f, o.f, sizeof(f)) == 0 && s == o.s && b == o.b;
  }
};

void UnpackOurs(QNMessage& m, CarState& c) {
  m.Rewind(true);
  c.id = m.GetChar();
  c.car = m.GetInt();
  m.GetString(c.name, sizeof(c.name));
  m.GetFloats(c.f, 29);
  c.s = m.GetShort();
  c.b = m.GetBool();
}

// The same through a reader that keeps the read index to itself.
void UnpackOursWithReader(QNMessage& m, CarState& c) {
  QNMessageReader r(m, true);  // rewinds past the time stamp, as m.Rewind(true)
  c.id = r.GetChar();
  c.car = r.GetInt();
  r.GetString(c.name, sizeof(c.name));
  r.GetFloats(c.f, 29);
  c.s = r.GetShort();
  c.b = r.GetBool();
}

// Reads on a local reader and hands its read index and time stamp over at
// the end (kept in registers meanwhile, as the message's reader does).
void UnpackPeer(const MemcpyWriter& w, MemcpyReader& out, CarState& c) {
  MemcpyReader r{w.data, w.length};
  r.Get(&r.stamp, 4);
  r.Get(&c.id, 1);
  r.Get(&c.car, 4);
  uint16_t len = 0;
  r.Get(&len, 2);
  const int n = len < sizeof(c.name) - 1 ? len : int(sizeof(c.name)) - 1;
  r.Get(c.name, n);
  c.name[n] = 0;
  r.Get(c.f, sizeof(c.f));
  r.Get(&c.s, 2);
  uint8_t b = 0;
  r.Get(&b, 1);
  c.b = b != 0;
  out.at = r.at;
  out.stamp = r.stamp;
}

// The same reads through a reader that lives where the caller keeps it, as
// the message's read index lives in the message (and as the writer of the
// packing pair keeps its length): its index is in memory after every value,
// for whatever looks at it next. The like-for-like peer of our getters,
// which must leave the index in the message after each value; UnpackPeer,
// whose index stays in a register until the end, is the peer of the reader.
void UnpackPeerInPlace(const MemcpyWriter& w, MemcpyReader& r, CarState& c) {
  r.data = w.data;
  r.length = w.length;
  r.at = 0;
  r.Get(&r.stamp, 4);
  r.Get(&c.id, 1);
  r.Get(&c.car, 4);
  uint16_t len = 0;
  r.Get(&len, 2);
  const int n = len < sizeof(c.name) - 1 ? len : int(sizeof(c.name)) - 1;
  r.Get(c.name, n);
  c.name[n] = 0;
  r.Get(c.f, sizeof(c.f));
  r.Get(&c.s, 2);
  uint8_t b = 0;
  r.Get(&b, 1);
  c.b = b != 0;
}

// Where both sides' messages live, alike on each side: a local of the
// function that packs or unpacks (the engine's senders that build a message
// where they send it), a member of an object reached through a pointer to
// it (a session that keeps its message), or a block of its own from the
// heap (a message held by a std::unique_ptr, as the network object holds
// its shared one). The records read into and the peer's reader are locals
// of the caller in every case.
enum class Place { LOCAL, MEMBER, HEAP };

// A session that keeps its message among other state.
template <class Message>
struct Session {
  int32_t id = 0;
  int32_t sent = 0;
  void* owner = nullptr;
  Message message;
};

// The message of one side, placed as asked; Get() is where it lies.
template <class Message, Place place>
class Placed;
template <class Message>
class Placed<Message, Place::LOCAL> {
 public:
  Message& Get() { return m; }

 private:
  Message m;
};
template <class Message>
class Placed<Message, Place::MEMBER> {
 public:
  Message& Get() { return s->message; }

 private:
  std::unique_ptr<Session<Message>> s = std::make_unique<Session<Message>>();
};
template <class Message>
class Placed<Message, Place::HEAP> {
 public:
  Message& Get() { return *m; }

 private:
  std::unique_ptr<Message> m = std::make_unique<Message>();
};

// Our packing into m against the peer's into w, once checked to write the
// same bytes; false (and the state skipped) where they differ. Inlined into
// the caller, so that a local message is the caller's own.
[[gnu::always_inline]] inline bool ComparePack(benchmark::State& state, QNMessage& m, MemcpyWriter& w) {
  for (int i = 0; i < 3; i++) {
    PackCarState(m, i);
    PackCarStatePeer(w, i);
    if (m.GetLength() != w.length || std::memcmp(m.GetData(), w.data, size_t(w.length)) != 0) {
      state.SkipWithError("the two messages differ");
      return false;
    }
  }
  int i = 0, j = 0;
  sidebyside::Compare(
      state,
      [&] {
        PackCarState(m, i++);
        benchmark::DoNotOptimize(m.GetData());
        benchmark::ClobberMemory();
      },
      [&] {
        PackCarStatePeer(w, j++);
        benchmark::DoNotOptimize(w.data);
        benchmark::ClobberMemory();
      });
  state.counters["bytes"] = m.GetLength();
  return true;
}

template <Place place>
void ComparePackIn(benchmark::State& state) {
  Placed<QNMessage, place> m;
  Placed<MemcpyWriter, place> w;
  ComparePack(state, m.Get(), w.Get());
}

void BM_QNMessage_PackVsMemcpy(benchmark::State& state) {
  ComparePackIn<Place::LOCAL>(state);
}
BENCHMARK(BM_QNMessage_PackVsMemcpy)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_PackVsMemcpyMember(benchmark::State& state) {
  ComparePackIn<Place::MEMBER>(state);
}
BENCHMARK(BM_QNMessage_PackVsMemcpyMember)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_PackVsMemcpyHeap(benchmark::State& state) {
  ComparePackIn<Place::HEAP>(state);
}
BENCHMARK(BM_QNMessage_PackVsMemcpyHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

// Our unpacking (through the getters or the reader) against the peer's, once
// checked to read the same values and leave the same read index and time
// stamp; ours is a template argument, so that both sides are inlined alike.
// False (and the state skipped) where the two sides read differently.
template <void (*ours)(QNMessage&, CarState&), void (*theirs)(const MemcpyWriter&, MemcpyReader&, CarState&)>
[[gnu::always_inline]] inline bool CompareUnpackIn(benchmark::State& state, QNMessage& m, MemcpyWriter& w,
                                                   CarState& a, CarState& b, MemcpyReader& peer) {
  PackCarState(m, 7);
  PackCarStatePeer(w, 7);
  ours(m, a);
  theirs(w, peer, b);
  if (!(a == b) || m.GetReadIndex() != peer.at || m.GetTime() != peer.stamp) {
    state.SkipWithError("the readers differ");
    return false;
  }
  sidebyside::Compare(
      state,
      [&] {
        ours(m, a);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
      },
      [&] {
        theirs(w, peer, b);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
      });
  return true;
}

// The records read into and the peer's reader, in one block whose place in
// its page is fixed: each side's record lies clear of both sides' message
// bytes in the page (the messages' data starts 0 or 48 bytes into a half
// page). A record that shares the low address bits of the message bytes
// being read waits on false dependencies between the reads and its stores
// (4 KB aliasing), and the block placed by chance handed that to one side
// or the other from run to run.
struct alignas(4096) Records {
  unsigned char clear[1024];
  CarState a{};
  CarState b{};
  alignas(64) MemcpyReader peer;
};

template <Place place, void (*ours)(QNMessage&, CarState&),
          void (*theirs)(const MemcpyWriter&, MemcpyReader&, CarState&) = UnpackPeer>
void CompareUnpack(benchmark::State& state) {
  Placed<QNMessage, place> m;
  Placed<MemcpyWriter, place> w;
  Records r;
  if (!CompareUnpackIn<ours, theirs>(state, m.Get(), w.Get(), r.a, r.b, r.peer)) return;
  // Where each side's message and record lie in their pages.
  state.counters["ours_at"] = double(uintptr_t(m.Get().GetData()) % 4096);
  state.counters["ours_record_at"] = double(uintptr_t(&r.a) % 4096);
  state.counters["peer_at"] = double(uintptr_t(w.Get().data) % 4096);
  state.counters["peer_record_at"] = double(uintptr_t(&r.b) % 4096);
}

// Through the getters (against the peer whose read index stays in memory,
// as the message's does, and against the one that keeps it in a register)
// and through the reader, with the message in each place.
void BM_QNMessage_UnpackVsMemcpy(benchmark::State& state) {
  CompareUnpack<Place::LOCAL, UnpackOurs>(state);
}
BENCHMARK(BM_QNMessage_UnpackVsMemcpy)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackVsMemcpyMember(benchmark::State& state) {
  CompareUnpack<Place::MEMBER, UnpackOurs>(state);
}
BENCHMARK(BM_QNMessage_UnpackVsMemcpyMember)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackVsMemcpyHeap(benchmark::State& state) {
  CompareUnpack<Place::HEAP, UnpackOurs>(state);
}
BENCHMARK(BM_QNMessage_UnpackVsMemcpyHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackVsMemcpyInPlace(benchmark::State& state) {
  CompareUnpack<Place::LOCAL, UnpackOurs, UnpackPeerInPlace>(state);
}
BENCHMARK(BM_QNMessage_UnpackVsMemcpyInPlace)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackVsMemcpyInPlaceMember(benchmark::State& state) {
  CompareUnpack<Place::MEMBER, UnpackOurs, UnpackPeerInPlace>(state);
}
BENCHMARK(BM_QNMessage_UnpackVsMemcpyInPlaceMember)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackVsMemcpyInPlaceHeap(benchmark::State& state) {
  CompareUnpack<Place::HEAP, UnpackOurs, UnpackPeerInPlace>(state);
}
BENCHMARK(BM_QNMessage_UnpackVsMemcpyInPlaceHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackWithReaderVsMemcpy(benchmark::State& state) {
  CompareUnpack<Place::LOCAL, UnpackOursWithReader>(state);
}
BENCHMARK(BM_QNMessage_UnpackWithReaderVsMemcpy)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackWithReaderVsMemcpyMember(benchmark::State& state) {
  CompareUnpack<Place::MEMBER, UnpackOursWithReader>(state);
}
BENCHMARK(BM_QNMessage_UnpackWithReaderVsMemcpyMember)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QNMessage_UnpackWithReaderVsMemcpyHeap(benchmark::State& state) {
  CompareUnpack<Place::HEAP, UnpackOursWithReader>(state);
}
BENCHMARK(BM_QNMessage_UnpackWithReaderVsMemcpyHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

// One server and one client of ours, connected on 127.0.0.1.
struct OurPair {
  QNServer server;
  QNClient client;
  bool ok = false;
  OurPair() {
    int port = 0;
    for (int t = 0; t < 5 && !port; t++) {
      port = FreeUdpPort();
      if (!server.Create(port, 4, "127.0.0.1")) port = 0;
    }
    if (!port || !client.Connect("127.0.0.1", port)) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client.IsConnected() && std::chrono::steady_clock::now() < deadline) {
      server.Receive();
      client.Receive();
    }
    ok = client.IsConnected();
  }
  ~OurPair() { client.Abort(); }
  // Sends a batch of reliable car states and reads them all at the server;
  // the number read.
  int Batch(int batch, QNMessage& m, std::vector<uint8_t>* last) {
    for (int i = 0; i < batch; i++) {
      PackCarState(m, i);
      m.SetReliable();
      client.SendNow(&m);
    }
    client.Flush();
    int got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got < batch && std::chrono::steady_clock::now() < deadline) {
      if (QNMessage* r = server.Receive()) {
        got++;
        if (last) last->assign(r->GetData(), r->GetData() + r->GetLength());
      }
      client.Receive();
    }
    return got;
  }
};

int32_t NowMs() {
  return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count());
}

// The peer: the same two hosts in ENet used bare. The client writes its time
// (ms) into the first four bytes of each message as ours does, the server
// reads it back and keeps the same running clock offset. The hosts are set up
// as ours must be: a server of 100 peers (our client ids are peer indexes,
// whatever number of clients the server was created for; ENet walks every
// peer in each service call) and the client's server peer throttled with
// (1000, 0, 0), as our client does on connecting.
struct RawPair {
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;
  int32_t offset = 0;
  bool ok = false;
  RawPair() {
    enet_initialize();
    int port = 0;
    for (int t = 0; t < 5 && !server; t++) {
      port = FreeUdpPort();
      ENetAddress a{};
      enet_address_set_host(&a, "127.0.0.1");
      a.port = enet_uint16(port);
      server = enet_host_create(&a, QNServer::MAX_CLIENTS, 2, 0, 0);
    }
    client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!server || !client) return;
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = enet_uint16(port);
    peer = enet_host_connect(client, &a, 2, 0);
    if (!peer) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    ENetEvent ev;
    while (peer->state != ENET_PEER_STATE_CONNECTED && std::chrono::steady_clock::now() < deadline) {
      enet_host_service(server, &ev, 0);
      enet_host_service(client, &ev, 0);
    }
    ok = peer->state == ENET_PEER_STATE_CONNECTED;
    if (ok) enet_peer_throttle_configure(peer, 1000, 0, 0);
  }
  ~RawPair() {
    if (client) enet_host_destroy(client);
    if (server) enet_host_destroy(server);
  }
  int Batch(int batch, MemcpyWriter& w, std::vector<uint8_t>* last) {
    for (int i = 0; i < batch; i++) {
      PackCarStatePeer(w, i);
      const int32_t now = NowMs();
      std::memcpy(w.data, &now, 4);
      ENetPacket* p = enet_packet_create(w.data, size_t(w.length), ENET_PACKET_FLAG_RELIABLE);
      if (enet_peer_send(peer, 0, p) < 0) enet_packet_destroy(p);
    }
    enet_host_flush(client);
    int got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ENetEvent ev;
    while (got < batch && std::chrono::steady_clock::now() < deadline) {
      if (enet_host_service(server, &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
        got++;
        int32_t stamp;
        std::memcpy(&stamp, ev.packet->data, 4);
        const int32_t d =
            int32_t(uint32_t(stamp) + ev.peer->roundTripTime / 2 - uint32_t(NowMs()) - uint32_t(offset));
        offset = offset == 0 ? d : offset + (d > 200 ? d / 10 : d / 20);
        if (last) last->assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
      }
      enet_host_service(client, &ev, 0);
    }
    return got;
  }
};

// Both sides make the same kernel calls (per 100 messages 117 socket reads,
// 16 sends) and put the same bytes on the wire, checked before timing. Ours
// does less than raw ENet in one place: it sends from packets it reuses
// (QNPacketPool) where the peer allocates a packet and its data for every
// message and frees them when the acknowledgement comes.
void BM_QNMessage_ThroughENetVsRawENet(benchmark::State& state) {
  QReportHook before = qdbg_sethook(Quiet);
  {
    const int batch = int(state.range(0));
    OurPair ours;
    RawPair raw;
    QNMessage m;
    MemcpyWriter w;
    std::vector<uint8_t> a, b;
    if (!ours.ok || !raw.ok) {
      state.SkipWithError("no loopback connection");
    } else if (ours.Batch(batch, m, &a) != batch || raw.Batch(batch, w, &b) != batch ||
               a.size() != b.size() || a.size() < 4 ||
               std::memcmp(a.data() + 4, b.data() + 4, a.size() - 4) != 0) {
      state.SkipWithError("the two servers read different messages");
    } else {
      bool lost = false;
      sidebyside::Compare(
          state, [&] { lost |= ours.Batch(batch, m, nullptr) != batch; },
          [&] { lost |= raw.Batch(batch, w, nullptr) != batch; }, sidebyside::Clock::WALL);
      if (lost) state.SkipWithError("messages lost");
    }
  }
  qdbg_sethook(before);
}
BENCHMARK(BM_QNMessage_ThroughENetVsRawENet)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
