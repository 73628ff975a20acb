// Fuzz target: the FCS platform's datagrams as the platform object reads
// them. Byte 0: protocol_in (mod 12, so unsupported ones too) and multicast
// (bit 7); the rest: up to four datagrams, each but the last a 16-bit
// little-endian length and that many bytes. Each is read into one status
// record; a bare header must encode back to its own bytes; the safety bits
// and names are formed.
#include <engine/input/pkthosttomotionfcs.h>
#include <engine/input/pktmotiontohostfcs.h>
#include <engine/input/qfcsheader.h>
#include <engine/input/qfcswire.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  const int protocolIn = (data[0] & 0x7F) % 12;
  const bool multicast = (data[0] & 0x80) != 0;
  PktMotionToHostFCS status;
  for (const std::string& d : fuzz::SplitParts(data + 1, size - 1, 4)) {
    const size_t n = d.size() < QFCSWire::MAX_DATAGRAM ? d.size() : size_t(QFCSWire::MAX_DATAGRAM);
    const auto* bytes = reinterpret_cast<const uint8_t*>(d.data());
    QFCSHeader header;
    std::string warning;
    const QFCSWire::Result r = QFCSWire::Decode(bytes, n, protocolIn, multicast, status, &header, &warning);
    if (r == QFCSWire::HEADER_ACK || r == QFCSWire::HEADER_OTHER) {
      uint8_t again[QFCSHeader::BYTES];
      header.Encode(again);
      if (std::memcmp(again, bytes, QFCSHeader::BYTES) != 0) std::abort();
      if ((r == QFCSWire::HEADER_ACK) != header.IsAcknowledgement()) std::abort();
    }
    if (r != QFCSWire::STATUS_READ && !warning.empty()) std::abort();
    QFCSWire::SafetyBits(status, protocolIn);
    if (QFCSWire::MotionStateName(status.stateMot).empty() || QFCSWire::MotionStateClass(status.stateMot) > 2)
      std::abort();
  }
  // A host packet made from what was read: its header counts its body.
  PktHostToMotionFCS host;
  host.controlCommand = status.stateMot;
  host.channelCmd = status.chnSt;
  host.forceInput = status.pos;
  std::vector<uint8_t> out;
  uint32_t number = uint32_t(status.w0);
  QFCSWire::EncodeHost(host, protocolIn, false, uint32_t(status.w1), number, out);
  if (out.size() < QFCSHeader::BYTES) std::abort();
  if (QFCSHeader::Decode(out.data()).dataLength != out.size() - QFCSHeader::BYTES) std::abort();
  return 0;
}
