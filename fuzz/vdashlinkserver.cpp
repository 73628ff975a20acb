// Fuzz target: a datagram reaching the dash-link receiver and, when taken,
// the HUD's live-data reader. Byte 0 picks the sender (even: this machine,
// odd: another one); the rest is the datagram. From this machine it is sent
// to the receiver's port on 127.0.0.1 and taken by VDashLinkServer::Receive
// from the socket; another machine cannot be sent from here, so its
// datagram goes to the receiver's check of each read datagram (Accept)
// with the other sender's address. A taken datagram is decoded
// and handed to a view set without a car whose elements read every
// variable, which then take their steps and give their values and texts.
#include <engine/input/vdashlinkpacket.h>
#include <engine/input/vdashlinkserver.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {
const char* const kVars[] = {
    "rpm",          "laptime",    "besttime",       "gear",          "velocity",       "lap",
    "velocity_wc",  "gforce_lat", "gforce_lon",     "throttle",      "gearbox_vel",    "raceposition",
    "intermediate", "pacenote",   "timediff_front", "timediff_rear", "indicator_left", "indicator_right",
    "lights",       "highbeam",   "handbrakes",     "preview",       "speed_limiter",  "steering"};

std::string Views() {
  std::string s = "views\n{\n view0\n {\n  name=live\n";
  int i = 0;
  for (const char* v : kVars) {
    const char* kind = (i % 3 == 0) ? "digital" : (i % 3 == 1) ? "angular" : "linear";
    s += "  elt" + std::to_string(i) + "\n  {\n   type=" + kind + "\n   image=d.tga\n   var=" + v +
         "\n   min_angle=-90\n   max_angle=90\n   max_value=10000\n  }\n";
    i++;
  }
  return s + " }\n}\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > size_t(4096)) return 0;
  static int port = enetfuzz::FreeUdpPort();
  static VDashLinkServer* server = [] {
    SetScreenScaleWindow(800, 600);
    return new VDashLinkServer(port, "127.0.0.1");
  }();
  static const uint32_t kOther = 0x0302010a;  // network order
  static enetfuzz::RawSender sender;
  const uint8_t* datagram = data + 1;
  const int n = int(size - 1);
  uint8_t packet[VViewSet::LIVE_DATA_BYTES];
  if (data[0] & 1) {
    if (server->Accept(datagram, n, kOther)) std::abort();  // another machine was heard
    return 0;
  }
  if (!server->IsOpen()) return 0;
  sender.Send(port, datagram, size_t(n));
  if (!server->Receive(packet)) return 0;
  if (server->Receive(packet)) std::abort();  // one datagram taken twice
  VDashLinkPacket p;
  if (n != int(sizeof(packet)) || std::memcmp(packet, datagram, sizeof(packet)) != 0) std::abort();
  if (!p.Decode(datagram, size_t(n))) std::abort();
  if (std::strlen(p.carFolder) >= sizeof(p.carFolder) || std::strlen(p.trackFolder) >= sizeof(p.trackFolder))
    std::abort();
  static const std::string views = Views();
  QInfo info("", QInfo::QUIET);
  info.ReadText(views.c_str(), views.size());
  VViewSet set(nullptr);
  set.SetLiveData(packet);
  set.SetCarInfo(".", "fuzz", DVector3(0, 0, 0));
  if (!set.Load(&info)) std::abort();
  for (int s = 0; s < 2; s++) set.Update(0.04f);
  for (int v = 0; v < set.GetViewCount(); v++) {
    VView* view = set.GetView(v);
    for (int i = 0; i < view->GetElementCount(); i++) {
      VViewElt* e = view->GetElement(i);
      (void)e->GetValue();
      (void)e->GetAngle();
      (void)e->GetOffset();
      char text[VViewElt::MAX_TEXT];
      e->FormatText(text);
      if (std::strlen(text) >= sizeof(text)) std::abort();
    }
  }
  return 0;
}
