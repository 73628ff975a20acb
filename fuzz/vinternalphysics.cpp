// Fuzz target: the test and conversion of a car physics plug-in's output
// (VInternalPhysics::ProcessOutput) over arbitrary output records. The first
// byte picks the debug flags (synthetic output); the rest is the record,
// zero-filled to its 556 bytes. An output that fails the finiteness test
// must come back untouched; one that passes must be finite everywhere the
// car reads it and carry a gear index the gearbox has (or a number below
// reverse, which the car does not apply).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <engine/vehicle/vinternalphysics.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1) return 0;
  VInternalPhysics ip(nullptr);
  const bool synthetic = data[0] & 1;
  if (synthetic) {
    QInfo info("/nonexistent/fuzz/main.ini");
    info.SetInt("itorvix.test_output", 1);
    ip.ReadSettings(&info);
  }
  ip.GetInput().time = int32_t(data[0]) * 1000;
  VortaPhysicsOutput out;
  std::memset(&out, 0, sizeof(out));
  std::memcpy(&out, data + 1, size - 1 < sizeof(out) ? size - 1 : sizeof(out));
  VortaPhysicsOutput before = out;
  const int gearIn = out.gear;
  const bool ok = ip.ProcessOutput(&out);
  if (!ok) {
    if (std::memcmp(&out, &before, sizeof(out)) != 0) std::abort();
    return 0;
  }
  for (int i = 0; i < 26; i++)
    if (!std::isfinite((&out.position[0])[i])) std::abort();
  for (const VortaWheelOutput& w : out.wheel)
    if (!std::isfinite(w.check)) std::abort();
  if (out.gear > VInternalPhysics::MAX_PLUGIN_GEAR + 1) std::abort();
  if (!synthetic) {
    if (gearIn == -1 && out.gear != 1) std::abort();
    if (gearIn == 0 && out.gear != 0) std::abort();
    if (gearIn < -1 && out.gear != gearIn) std::abort();
    // Plug-in axes to engine axes: engine (x, y, z) = plug-in (y, z, x).
    if (std::memcmp(&out.position[0], &before.position[1], 4) ||
        std::memcmp(&out.position[2], &before.position[0], 4))
      std::abort();
  }
  qstring text;
  ip.DumpOutput(&out, &text);
  return 0;
}
