// Fuzz target: the live-data path of a live run. The input's first 4 bytes
// are the velocity signal's time step (float, s), the rest a sequence of
// 164-byte datagrams taken in one frame into a run of small signals. Any
// values are fine; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dynel/plivesource.h>
#include <dynel/prun.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include "fuzz_support.h"

namespace {

class BytesSource : public PLiveSource {
 public:
  BytesSource(const uint8_t* data_, size_t size_) : data(data_), size(size_) {}
  bool Receive(uint8_t* packet) override {
    if (size - pos < size_t(PACKET_BYTES)) return false;
    std::memcpy(packet, data + pos, PACKET_BYTES);
    pos += PACKET_BYTES;
    return true;
  }
  int GetPort() const override { return 1; }

 private:
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 4 || size > fuzz::kMaxInput) return 0;
  float step;
  std::memcpy(&step, data, 4);
  PRun run("Live run");
  const int types[] = {PSignal::VELOCITY, PSignal::THROTTLE, PSignal::BRAKES, PSignal::CLUTCH,
                       PSignal::GEAR,     PSignal::ACC_X,    PSignal::ACC_Z};
  for (int type : types) run.GetSignals()->AddSignal("s", type, 64)->SetTimeStep(step);
  run.SetLiveSource(std::make_unique<BytesSource>(data + 4, size - 4));
  run.UpdateLive();
  for (int i = 0; i < run.GetSignals()->GetSignalCount(); i++) {
    const PSignal* s = run.GetSignals()->GetSignal(i);
    if (s->GetCount() > s->GetCapacity()) std::abort();
    (void)s->GetValueAt(run.GetLiveTime());
  }
  return 0;
}
