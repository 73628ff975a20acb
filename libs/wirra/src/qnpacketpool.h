// QNPacketPool: sends messages through ENet in packets that are made once and
// then reused, instead of a packet record and a data block allocated and
// freed by ENet for every message.
//
// The pool keeps one reference to each of its packets, so ENet never frees
// them: once ENet has let go of a packet (an unreliable one when sent, a
// reliable one when acknowledged, either when its peer or host is reset) the
// pool's reference is the only one left and the packet takes the next message.
// A slot is one block from ENet's allocator: the packet record first, its data
// right behind it (ENet's "no allocate" packets), so a message touches as few
// cache lines as a packet of ENet's own. What goes on the wire is exactly
// what enet_packet_create and enet_peer_send make of the same bytes and flags.
//
// Slots are taken in the order they were used, so in a steady stream the
// oldest one is free again first. When it is not, a new slot is made, up to
// MAX_SLOTS; beyond that, and for longer data, a packet of ENet's own is sent.
//
// Destroy the host first where you can; a pool destroyed while ENet still
// holds one of its packets leaves that slot to ENet, which frees it whole with
// the packet (the record heads the block). Called from the thread that
// services the host.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _ENetPacket ENetPacket;
typedef struct _ENetPeer ENetPeer;

class QNPacketPool {
 public:
  // Data of at most this many bytes is sent from a slot.
  static constexpr int SLOT_BYTES = 256;
  // Slots at most (about 70 KB).
  static constexpr int MAX_SLOTS = 256;

  QNPacketPool() = default;
  ~QNPacketPool();
  QNPacketPool(const QNPacketPool&) = delete;
  QNPacketPool& operator=(const QNPacketPool&) = delete;

  // Sends a copy of the n bytes at data to peer on channel, with the packet
  // flags of enet_packet_create; false when ENet refuses the packet or memory
  // runs out.
  bool Send(ENetPeer* peer, uint8_t channel, const void* data, size_t n, uint32_t flags);

  int GetSlotCount() const { return count; }
  // Slots whose packet ENet still holds.
  int GetBusyCount() const;

 private:
  struct Slot;
  Slot* Take();

  // A ring in the order of last use: the oldest at head.
  Slot* slots[MAX_SLOTS] = {};
  int head = 0;
  int count = 0;
};
