// QNMACList: the host's Ethernet adapter addresses (up to 30), in the order
// the system lists its interfaces.
#pragma once

#include <wirra/qnmac.h>

class QNMACList {
 public:
  static constexpr int MAX_MACS = 30;

  // Walks the host's adapters at once (walk = false leaves the list empty,
  // for tests that fill it with Add).
  explicit QNMACList(bool walk = true);

  // Appends an adapter address unless it is one of the placeholder forms the
  // adapter tables use (all zero, "DEST" + 0, first byte '~', 'D' + 0x7F) or
  // already listed. A 31st address warns "Too many network adapters found
  // (max=%d)" and is refused; false whenever nothing was appended.
  bool Add(const QNMAC& mac);
  bool Contains(const QNMAC& mac) const;
  int GetCount() const { return count; }
  const QNMAC& Get(int i) const { return macs[i]; }

 private:
  QNMAC macs[MAX_MACS];
  int count;
  bool full;  // the overflow warning was given
};
