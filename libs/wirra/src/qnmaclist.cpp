/*
 * Collects the distinct hardware addresses of the machine's Ethernet adapters. The constructor
 * walks the interface list and passes each 6-byte address to Add, which filters it, and Contains
 * keeps duplicates out by a linear search.
 */
#include <wirra/qnmaclist.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <cstring>

#include <tessel/qdebug.h>

QNMACList::QNMACList(bool walk) : count(0), full(false) {
  if (!walk) return;
  // Link-layer entries of getifaddrs carry the hardware type and address;
  // only Ethernet adapters are listed.
  ifaddrs* list = nullptr;
  // On failure there is no list to free, so the object just stays empty.
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const sockaddr_ll* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6) continue;
    QNMAC mac;
    std::memcpy(mac.b, ll->sll_addr, 6);
    Add(mac);
    if (full) break;
  }
  freeifaddrs(list);
}

bool QNMACList::Add(const QNMAC& mac) {
  static const uint8_t zero[6] = {0, 0, 0, 0, 0, 0};
  const uint8_t* b = mac.b;
  if (std::memcmp(b, zero, 6) == 0) return false;
  if (std::memcmp(b, "DEST", 4) == 0 && b[4] == 0) return false;
  if (b[0] == '~') return false;
  if (b[0] == 'D' && b[1] == 0x7F) return false;
  if (Contains(mac)) return false;
  // Tested after the filters and the duplicate check, so full means a usable new address was
  // refused, not merely that the array is filled.
  if (count >= MAX_MACS) {
    if (!full) qwarn("Too many network adapters found (max=%d)", MAX_MACS);
    full = true;
    return false;
  }
  macs[count++] = mac;
  return true;
}

bool QNMACList::Contains(const QNMAC& mac) const {
  for (int i = 0; i < count; i++) {
    if (macs[i] == mac) return true;
  }
  return false;
}
