// Fuzz target: the time-of-day editor over a curve file. Byte 0 gives the
// number of editor events (mod 64), each 5 bytes (a kind, then x and y as
// 16-bit little-endian window pixels); the rest is the curve file. The file
// is loaded, the events run through the editor (mouse, its keys, the
// reload) and the curve is saved into a scratch file and loaded back, which
// must give its visible points.
#include <engine/track/pcurved.h>

#include <platform/os_process.h>
#include <tessel/qcurve.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

namespace {

const int kKeys[] = {32, 37, 39, 'Z', 'L' | QK_CTRL, 'S' | QK_CTRL, 'S' | QK_CTRL | QK_SHIFT, 'Q'};

std::string ScratchDir() {
  static const std::string dir = [] {
    char name[64];
    std::snprintf(name, sizeof(name), "/tmp/vt_fuzz_pcurved_%d", platform::CurrentProcessId());
    QCreateDir(name);
    return std::string(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  size_t events = data[0] % 64;
  if (1 + events * 5 > size) events = (size - 1) / 5;
  const uint8_t* ev = data + 1;
  const size_t head = 1 + events * 5;
  const std::string dir = ScratchDir();
  const std::string file = dir + "/in.crv", saved = dir + "/out.crv";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + head, 1, size - head, f);
    std::fclose(f);
  }
  std::remove(saved.c_str());
  QCurve curve, other;
  {
    QInfo info(file.c_str(), QInfo::QUIET);
    curve.Load(&info, "curve");
  }
  PCurved ed(400 + int(size % 7) * 100, 300 + int(size % 5) * 100);
  ed.AddGhostCurve(&curve);
  ed.AddGhostCurve(&other);
  ed.SelectCurve(&curve);
  ed.SetSavePath([&saved](const QCurve*) { return qstring(saved.c_str()); });
  for (size_t i = 0; i < events; i++) {
    const uint8_t* e = ev + i * 5;
    QEvent q;
    const int x = int(e[1] | (e[2] << 8)) - 1000, y = int(e[3] | (e[4] << 8)) - 1000;
    q.x = x;
    q.y = y;
    switch (e[0] % 5) {
      case 0:
        q.type = QEvent::MOTIONNOTIFY;
        break;
      case 1:
        q.type = QEvent::BUTTONPRESS;
        q.n = 1;
        break;
      case 2:
        q.type = QEvent::BUTTONRELEASE;
        q.n = 1;
        break;
      case 3:
        q.type = QEvent::KEYPRESS;
        q.n = kKeys[(e[1] ^ e[3]) % 8];
        break;
      default:
        ed.zoom = float(e[1]) / 8;
        continue;  // odd zooms, 0 too
    }
    ed.HandleEvent(&q);
    const int n = ed.GetCurrent() ? ed.GetCurrent()->GetCount() : 0;  // Left/Right change the curve
    if (ed.dragged >= n || ed.highlighted >= n) std::abort();
    float sx, sy, cx, cy;
    ed.ScreenToCurve(float(x), float(y), &cx, &cy);
    ed.CurveToScreen(cx, cy, &sx, &sy);
  }
  ed.SelectCurve(&curve);
  int visible = 0;
  for (int i = 0; i < curve.GetCount(); i++)
    if (!(curve.GetPoint(i)->flags & QCurvePoint::EXCLUDED)) visible++;
  if (ed.SaveCurve(&curve)) {
    QInfo back(saved.c_str(), QInfo::QUIET);
    QCurve read;
    read.Load(&back, "curve");
    if (read.GetCount() != visible) std::abort();
  }
  return 0;
}
