// Fuzz target: the track editor's settings file (kerbwright.ini) as the
// editor checks it when it starts: the last track must come out a plain
// name (a folder under data/tracks) or nothing, and the view values the
// editor takes (view size, mode, camera transform, far plane) are read.
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editor.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo settings("", QInfo::QUIET);
  settings.ReadText(reinterpret_cast<const char*>(data), size);
  const qstring track = LastTrackSetting(settings);
  if (!track.IsEmpty() && !QIsPlainName(track.cstr())) std::abort();
  // The start-up's check refuses exactly what the reading empties.
  qstring raw;
  settings.GetString("track.lasttrack", raw, "");
  const bool refused = track.IsEmpty() && !raw.IsEmpty();
  if (CheckLastTrackSetting(settings) == refused) std::abort();
  float t[7] = {};
  settings.GetFloats("settings.transform", 7, t);
  // Summed without a sign: any int the file holds is a value read, not an
  // overflow of this sum.
  volatile unsigned sink =
      unsigned(settings.GetInt("view.width", 512)) + unsigned(settings.GetInt("view.height", 512)) +
      unsigned(settings.GetInt("settings.mode", 0)) + unsigned(settings.GetInt("settings.auto_load", 0));
  (void)sink;
  volatile float far = settings.GetFloat("gfx.visibility", 300.0f) + t[6];
  (void)far;
  return 0;
}
