#include <dynel/plivepacket.h>
#include <dynel/plivesource.h>
#include <dynel/prun.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qdebug.h>

namespace {

// Datagrams taken per frame at most: a sender far ahead cannot stall the
// painting.
constexpr int kMaxPerFrame = 1000;

void Hold(PSignals* set, int type, float value, float index) {
  if (PSignal* s = set->FindSignal(type)) s->FillTo(value, index);
}

}  // namespace

PRun::PRun(const char* name_) : name(name_ ? name_ : ""), signals(std::make_unique<PSignals>()) {}

PRun::~PRun() = default;

void PRun::SetSignals(std::unique_ptr<PSignals> set) {
  signals = set ? std::move(set) : std::make_unique<PSignals>();
}

void PRun::SetLiveSource(std::unique_ptr<PLiveSource> source) {
  live = std::move(source);
}

// Datagrams of another magic or version are skipped with a warning; the
// index is checked in float before it becomes an integer, so a time step of
// 0 or a time past the buffer changes nothing.
bool PRun::UpdateLive() {
  if (!live) return false;
  const PSignal* velocity = signals->FindSignal(PSignal::VELOCITY);
  bool taken = false;
  uint8_t packet[PLiveSource::PACKET_BYTES];
  for (int n = 0; n < kMaxPerFrame && live->Receive(packet); n++) {
    PLivePacket p;
    if (!p.Parse(packet, sizeof(packet))) {
      qwarn("PRun:UpdateLive(); not a live-data packet (version %d expected) on port %d",
            PLivePacket::VERSION, live->GetPort());
      continue;
    }
    const float t = float(p.timeMs) * 0.001f;
    liveTime = t;
    if (!velocity) continue;
    const float f = t / velocity->GetTimeStep();
    if (!(f >= 0) || f > float(velocity->GetCapacity() - 1)) continue;
    const float i = float(int(f));
    Hold(signals.get(), PSignal::VELOCITY, p.speed, i);
    Hold(signals.get(), PSignal::THROTTLE, p.throttle, i);
    Hold(signals.get(), PSignal::BRAKES, p.brakes, i);
    Hold(signals.get(), PSignal::CLUTCH, p.clutch, i);
    Hold(signals.get(), PSignal::GEAR, float(p.gear), i);
    Hold(signals.get(), PSignal::ACC_X, p.accLateral, i);
    Hold(signals.get(), PSignal::ACC_Z, p.accLongitudinal, i);
    taken = true;
  }
  return taken;
}
