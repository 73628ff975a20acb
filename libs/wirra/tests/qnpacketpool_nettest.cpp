// The packet pool over two bare ENet hosts on 127.0.0.1: what is sent
// arrives as given, slots come back once ENet lets go of them, refused and
// overflowing sends, and the order in which the pool and a host may go.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include <testkit/reportcapture.h>
#include "qnpacketpool.h"
#include "support/freeport.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arrived {
  std::vector<uint8_t> bytes;
  bool reliable;
};

// A server host and a connected client host; every packet the server
// receives is copied into got.
struct Hosts {
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;  // the server, as the client sees it
  std::vector<Arrived> got;

  Hosts() {
    enet_initialize();
    for (int t = 0; t < 5 && !server; t++) {
      ENetAddress a{};
      enet_address_set_host(&a, "127.0.0.1");
      a.port = enet_uint16(FreeUdpPort());
      server = enet_host_create(&a, 2, 1, 0, 0);
      address = a;
    }
    client = enet_host_create(nullptr, 2, 1, 0, 0);
    if (!server || !client) return;
    peer = enet_host_connect(client, &address, 1, 0);
    Pump([&] { return peer && peer->state == ENET_PEER_STATE_CONNECTED; });
  }
  ~Hosts() {
    if (client) enet_host_destroy(client);
    if (server) enet_host_destroy(server);
  }
  bool Connected() const { return peer && peer->state == ENET_PEER_STATE_CONNECTED; }

  // Services both hosts until done() holds or 10 s have passed.
  bool Pump(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    ENetEvent ev;
    while (!done() && Clock::now() < deadline) {
      bool any = false;
      while (server && enet_host_service(server, &ev, 0) > 0) {
        any = true;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          got.push_back({{ev.packet->data, ev.packet->data + ev.packet->dataLength},
                         (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0});
          enet_packet_destroy(ev.packet);
        }
      }
      while (client && enet_host_service(client, &ev, 0) > 0) {
        any = true;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      }
      if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  ENetAddress address{};
};

std::vector<uint8_t> Bytes(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed * 31 + int(i) * 7);
  return v;
}

// ENet's allocator, counted: blocks handed out and not yet given back. While
// it lives, every block ENet (and the pool, through ENet's allocator) takes
// is counted; the plain allocator comes back afterwards.
struct CountedEnetAllocator {
  static inline long live = 0;
  static void* Malloc(size_t n) {
    void* p = std::malloc(n);
    if (p) live++;
    return p;
  }
  static void Free(void* p) {
    if (p) live--;
    std::free(p);
  }
  CountedEnetAllocator() {
    live = 0;
    ENetCallbacks counted{Malloc, Free, nullptr};
    installed = enet_initialize_with_callbacks(ENET_VERSION, &counted) == 0;
  }
  ~CountedEnetAllocator() {
    ENetCallbacks plain{std::malloc, std::free, nullptr};
    enet_initialize_with_callbacks(ENET_VERSION, &plain);
  }
  bool installed = false;
};

TEST(QNPacketPool, WhatIsSentArrivesAsGivenWithItsFlags) {
  Hosts h;
  ASSERT_TRUE(h.Connected());
  QNPacketPool pool;
  // Through slots (up to SLOT_BYTES) and, longer, through ENet's own packets
  // (1,500 bytes are also split into fragments).
  struct Case {
    size_t size;
    uint32_t flags;
  };
  const Case cases[] = {{1, ENET_PACKET_FLAG_RELIABLE},
                        {136, ENET_PACKET_FLAG_RELIABLE},
                        {QNPacketPool::SLOT_BYTES, ENET_PACKET_FLAG_RELIABLE},
                        {QNPacketPool::SLOT_BYTES + 1, ENET_PACKET_FLAG_RELIABLE},
                        {1500, ENET_PACKET_FLAG_RELIABLE},
                        {40, 0},
                        {136, ENET_PACKET_FLAG_RELIABLE}};
  int k = 0;
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = Bytes(c.size, k++);
    ASSERT_TRUE(pool.Send(h.peer, 0, b.data(), b.size(), c.flags));
    enet_host_flush(h.client);
    // One at a time (an unreliable packet may overtake reliable ones), each
    // acknowledged before the next.
    ASSERT_TRUE(h.Pump([&] { return int(h.got.size()) == k && pool.GetBusyCount() == 0; })) << c.size;
    EXPECT_EQ(h.got.back().bytes, b) << c.size;
    EXPECT_EQ(h.got.back().reliable, (c.flags & ENET_PACKET_FLAG_RELIABLE) != 0) << c.size;
  }
  // Each short one went out through the same slot.
  EXPECT_EQ(pool.GetSlotCount(), 1);
}

TEST(QNPacketPool, SlotsComeBackOnceEnetLetsGo) {
  Hosts h;
  ASSERT_TRUE(h.Connected());
  QNPacketPool pool;
  const int kBatches = 50, kBatch = 20;
  for (int b = 0; b < kBatches; b++) {
    for (int i = 0; i < kBatch; i++) {
      const std::vector<uint8_t> v = Bytes(100, b * kBatch + i);
      ASSERT_TRUE(pool.Send(h.peer, 0, v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    enet_host_flush(h.client);
    // Every message read and acknowledged: no packet is held any more.
    ASSERT_TRUE(h.Pump([&] { return int(h.got.size()) == (b + 1) * kBatch && pool.GetBusyCount() == 0; }))
        << "batch " << b;
  }
  // A thousand messages went out through the slots of one batch.
  EXPECT_EQ(pool.GetSlotCount(), kBatch);
  for (int n = 0; n < kBatches * kBatch; n++) {
    ASSERT_EQ(h.got[size_t(n)].bytes, Bytes(100, n)) << n;
  }
}

TEST(QNPacketPool, ARefusedSendLeavesTheSlotFree) {
  Hosts h;
  ASSERT_TRUE(h.Connected());
  // A peer still connecting: ENet refuses to send to it.
  ENetAddress nowhere = h.address;
  nowhere.port = enet_uint16(FreeUdpPort());
  ENetPeer* connecting = enet_host_connect(h.client, &nowhere, 1, 0);
  ASSERT_NE(connecting, nullptr);
  QNPacketPool pool;
  const std::vector<uint8_t> b = Bytes(50, 1);
  EXPECT_FALSE(pool.Send(connecting, 0, b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
  EXPECT_EQ(pool.GetBusyCount(), 0);
  // The same slot then carries a message that goes out.
  ASSERT_TRUE(pool.Send(h.peer, 0, b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
  EXPECT_EQ(pool.GetSlotCount(), 1);
  enet_host_flush(h.client);
  ASSERT_TRUE(h.Pump([&] { return h.got.size() == 1; }));
  EXPECT_EQ(h.got[0].bytes, b);
  enet_peer_reset(connecting);
}

TEST(QNPacketPool, BeyondItsSlotsItSendsEnetsOwnPackets) {
  Hosts h;
  ASSERT_TRUE(h.Connected());
  QNPacketPool pool;
  const int n = QNPacketPool::MAX_SLOTS + 40;
  for (int i = 0; i < n; i++) {
    const std::vector<uint8_t> v = Bytes(64, i);
    ASSERT_TRUE(pool.Send(h.peer, 0, v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE)) << i;
  }
  EXPECT_EQ(pool.GetSlotCount(), QNPacketPool::MAX_SLOTS);
  EXPECT_EQ(pool.GetBusyCount(), QNPacketPool::MAX_SLOTS);
  enet_host_flush(h.client);
  ASSERT_TRUE(h.Pump([&] { return int(h.got.size()) == n && pool.GetBusyCount() == 0; }));
  for (int i = 0; i < n; i++) ASSERT_EQ(h.got[size_t(i)].bytes, Bytes(64, i)) << i;
}

TEST(QNPacketPool, AHostDestroyedFirstLetsGoOfEveryPacket) {
  ReportCapture reports;
  {
    Hosts h;
    ASSERT_TRUE(h.Connected());
    QNPacketPool pool;
    for (int i = 0; i < 10; i++) {
      const std::vector<uint8_t> v = Bytes(80, i);
      ASSERT_TRUE(pool.Send(h.peer, 0, v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    EXPECT_EQ(pool.GetBusyCount(), 10);
    // Still queued, never sent: the host's destruction drops them.
    enet_host_destroy(h.client);
    h.client = nullptr;
    EXPECT_EQ(pool.GetBusyCount(), 0);
  }
  EXPECT_EQ(reports.Total(), 0) << reports.All();
}

// A slot is one block that either the pool or ENet frees, whichever lets go
// last: a pool gone while ENet still holds its packets, packets acknowledged
// afterwards, a host destroyed under a living pool. Every block comes back,
// and none twice.
TEST(QNPacketPool, EverySlotIsFreedOnceWhicheverSideLetsGoLast) {
  CountedEnetAllocator counted;
  ASSERT_TRUE(counted.installed);
  {
    Hosts h;
    ASSERT_TRUE(h.Connected());
    {
      QNPacketPool pool;
      for (int i = 0; i < 5; i++) {
        const std::vector<uint8_t> v = Bytes(90, i);
        ASSERT_TRUE(pool.Send(h.peer, 0, v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE));
      }
      EXPECT_EQ(pool.GetSlotCount(), 5);
    }
    // ENet sends and, once acknowledged, frees the slots it was left.
    enet_host_flush(h.client);
    ASSERT_TRUE(h.Pump([&] { return h.got.size() == 5 && enet_list_empty(&h.peer->sentReliableCommands); }));
    for (int i = 0; i < 5; i++) EXPECT_EQ(h.got[size_t(i)].bytes, Bytes(90, i)) << i;
    // A pool that outlives the host: the host lets go of everything first.
    QNPacketPool pool;
    for (int i = 0; i < 3; i++) {
      const std::vector<uint8_t> v = Bytes(70, i);
      ASSERT_TRUE(pool.Send(h.peer, 0, v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    enet_host_destroy(h.client);
    h.client = nullptr;
    EXPECT_EQ(pool.GetBusyCount(), 0);
  }
  EXPECT_EQ(CountedEnetAllocator::live, 0);
}

TEST(QNPacketPool, DestroyedWhileEnetHoldsAPacketItHandsThePacketOverToEnet) {
  ReportCapture reports;
  Hosts h;
  ASSERT_TRUE(h.Connected());
  {
    QNPacketPool pool;
    const std::vector<uint8_t> v = Bytes(80, 3);
    ASSERT_TRUE(pool.Send(h.peer, 0, v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  // The slot is still whole (ENet frees it with the packet): it goes out
  // and arrives.
  enet_host_flush(h.client);
  ASSERT_TRUE(h.Pump([&] { return h.got.size() == 1; }));
  EXPECT_EQ(h.got[0].bytes, Bytes(80, 3));
}

}  // namespace
