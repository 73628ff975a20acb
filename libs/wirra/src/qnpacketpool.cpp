#include "qnpacketpool.h"

#include <enet/enet.h>

#include <cstring>
#include <new>

#include <tessel/qdebug.h>

QNPacketPool::~QNPacketPool() {
  for (int i = 0; i < count; i++) {
    Slot* s = slots[(head + i) % MAX_SLOTS];
    ENetPacket* p = s->packet;
    if (p->referenceCount > 1) {
      // ENet still holds it (its host lives on): the packet gets a heap copy
      // of its data, which ENet frees with it once it lets go.
      void* copy = enet_malloc(p->dataLength > 0 ? p->dataLength : 1);
      if (!copy) {
        qerr("QNPacketPool: destroyed while ENet still holds a packet");
        continue;  // leave the slot to ENet rather than free what it will read
      }
      std::memcpy(copy, p->data, p->dataLength);
      p->data = static_cast<enet_uint8*>(copy);
      p->flags &= ~enet_uint32(ENET_PACKET_FLAG_NO_ALLOCATE);
      p->referenceCount--;  // the pool's own
    } else {
      enet_packet_destroy(p);  // the data is the slot's
    }
    delete s;
  }
}

int QNPacketPool::GetBusyCount() const {
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (slots[(head + i) % MAX_SLOTS]->packet->referenceCount > 1) n++;
  }
  return n;
}

// A slot whose packet ENet has let go of, moved to the end of the ring; null
// when there is none and no room or memory for a new one.
QNPacketPool::Slot* QNPacketPool::Take() {
  if (count > 0) {
    Slot* s = slots[head];
    if (s->packet->referenceCount == 1) {
      slots[(head + count) % MAX_SLOTS] = s;
      head = (head + 1) % MAX_SLOTS;
      return s;
    }
  }
  if (count == MAX_SLOTS) return nullptr;
  Slot* s = new (std::nothrow) Slot();
  if (!s) return nullptr;
  s->packet = enet_packet_create(s->data, 0, ENET_PACKET_FLAG_NO_ALLOCATE);
  if (!s->packet) {
    delete s;
    return nullptr;
  }
  s->packet->referenceCount = 1;  // the pool's own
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
  ENetPacket* p = s->packet;
  p->flags = flags | ENET_PACKET_FLAG_NO_ALLOCATE;
  p->dataLength = n;
  // Refused, the packet keeps only the pool's reference and is free again.
  return enet_peer_send(peer, channel, p) >= 0;
}
