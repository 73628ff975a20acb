#include "qnpacketpool.h"

#include <enet/enet.h>

#include <cstddef>
#include <cstring>

// The packet record heads the block: enet_packet_destroy, which frees the
// record and never the data of a "no allocate" packet, frees the whole slot.
struct QNPacketPool::Slot {
  ENetPacket packet;
  alignas(16) uint8_t data[SLOT_BYTES];
};

QNPacketPool::~QNPacketPool() {
  for (int i = 0; i < count; i++) {
    ENetPacket* p = &slots[(head + i) % MAX_SLOTS]->packet;
    // While ENet still holds it (its host lives on) the slot stays: ENet
    // frees it with the packet once it lets go.
    if (--p->referenceCount == 0) enet_packet_destroy(p);
  }
}

int QNPacketPool::GetBusyCount() const {
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (slots[(head + i) % MAX_SLOTS]->packet.referenceCount > 1) n++;
  }
  return n;
}

// A slot whose packet ENet has let go of, moved to the end of the ring; null
// when there is none and no room or memory for a new one.
QNPacketPool::Slot* QNPacketPool::Take() {
  if (count > 0) {
    Slot* s = slots[head];
    if (s->packet.referenceCount == 1) {
      slots[(head + count) % MAX_SLOTS] = s;
      head = (head + 1) % MAX_SLOTS;
      return s;
    }
  }
  if (count == MAX_SLOTS) return nullptr;
  // From ENet's allocator, since ENet may be the one to free it.
  static_assert(offsetof(Slot, packet) == 0, "the packet record heads its slot");
  Slot* s = static_cast<Slot*>(enet_malloc(sizeof(Slot)));
  if (!s) return nullptr;
  // What enet_packet_create makes of a "no allocate" packet, plus the pool's
  // own reference.
  ENetPacket& p = s->packet;
  p.referenceCount = 1;
  p.flags = ENET_PACKET_FLAG_NO_ALLOCATE;
  p.data = s->data;
  p.dataLength = 0;
  p.freeCallback = nullptr;
  p.userData = nullptr;
  slots[(head + count) % MAX_SLOTS] = s;
  count++;
  return s;
}

bool QNPacketPool::Send(ENetPeer* peer, uint8_t channel, const void* data, size_t n, uint32_t flags) {
  Slot* s = nullptr;
  if (n > 0 && n <= size_t(SLOT_BYTES) && data && !(flags & ENET_PACKET_FLAG_NO_ALLOCATE)) s = Take();
  if (!s) {
    ENetPacket* p = enet_packet_create(data, n, flags);
    if (!p) return false;
    if (enet_peer_send(peer, channel, p) < 0) {
      enet_packet_destroy(p);
      return false;
    }
    return true;
  }
  std::memcpy(s->data, data, n);
  ENetPacket* p = &s->packet;
  p->flags = flags | ENET_PACKET_FLAG_NO_ALLOCATE;
  p->dataLength = n;
  // Refused, the packet keeps only the pool's reference and is free again.
  return enet_peer_send(peer, channel, p) >= 0;
}
