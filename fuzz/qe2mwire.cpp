// Fuzz target: the E2M platform's datagrams as the platform object reads
// them. Byte 0: protocol_in (low 2 bits: 0, 1, or an unsupported one) and
// hack_interlock (bit 2); the rest: up to four datagrams, each but the last
// a 16-bit little-endian length and that many bytes. Each is read into one
// status record, whose safety bits, names and viewer pose are then formed.
#include <engine/input/pkthosttomotione2m.h>
#include <engine/input/pktmotiontohoste2m.h>
#include <engine/input/qe2mwire.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  const int protocolIn = data[0] & 3;
  const bool hack = (data[0] & 4) != 0;
  PktMotionToHostE2M status;
  std::string text;
  for (const std::string& d : fuzz::SplitParts(data + 1, size - 1, 4)) {
    // A socket hands over at most this much of one datagram.
    const size_t n = d.size() < QE2MWire::MAX_DATAGRAM ? d.size() : size_t(QE2MWire::MAX_DATAGRAM);
    const QE2MWire::Result r =
        QE2MWire::Decode(reinterpret_cast<const uint8_t*>(d.data()), n, protocolIn, hack, status, &text);
    if ((r == QE2MWire::TEXT_ERROR || r == QE2MWire::TEXT_LOG) && text.size() >= QE2MWire::TEXT_BUFFER)
      std::abort();
    const int bits = QE2MWire::SafetyBits(status, protocolIn);
    if (protocolIn != 0 && bits != (status.motionState == 10 ? 0x10 : 0)) std::abort();
    uint8_t pose[QE2MWire::VIEWER_BYTES];
    QE2MWire::EncodeViewer(status, pose);
    const std::string name = QE2MWire::MotionStateName(status.motionState, data[0] >> 7);
    if (name.empty() || QE2MWire::MotionStateClass(status.motionState) > 2) std::abort();
    QE2MWire::WheelStateName(status.wheelStatus);
    QE2MWire::ControllerErrorText(status.statusWords[0]);
  }
  // A host packet made from what was read is always whole.
  PktHostToMotionE2M host;
  host.controlCommand = status.motionState;
  host.forceInput = status.wheelPosition;
  std::vector<uint8_t> out;
  QE2MWire::EncodeHost(host, protocolIn, status.statusWords[1], out);
  const size_t expected[] = {QE2MWire::HOST_BYTES_0, QE2MWire::HOST_BYTES_1, QE2MWire::HOST_BYTES_2, 8};
  if (out.size() != expected[protocolIn]) std::abort();
  return 0;
}
