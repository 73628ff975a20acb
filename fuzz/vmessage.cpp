// Multiplayer messages of every kind through the codec's dispatcher, with a
// stand-in scene of three cars (one own, two network cars) on a 10-slot
// grid. Byte 0: bit 0 the receiving machine hosts, bits 1-2 the sender
// (the server, or client 71, 72, 73), bit 3 linear lag correction, bit 4
// the pace car on, bit 5 a public session (list-server notices), bit 6 the
// message's bytes also as a language text filled with the server, bit 7
// the steps after an announced car on (dbg_car.start_ai, a ghost car); the
// rest is the message (time stamp, kind, fields). Clients 71 and 72 hold
// the batches from 500 and 510. After each message the network cars take
// one correction step.
#include <engine/net/vlagcorrection.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetwork.h>

#include "../engine/net/tests/support/fakenetscene.h"
#include "fuzz_support.h"

#include <tessel/qinfo.h>
#include <wirra/qnmessage.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > size_t(QNMessage::MAX_LEN) + 1) return 0;
  const uint8_t mode = data[0];
  const bool hosting = (mode & 1) != 0;
  const int senders[4] = {VMessage::SERVER_ID, 71, 72, 73};
  const int sender = senders[(mode >> 1) & 3];
  static bool settings = [] {
    VLagCorrection::SetSettings(100, 1.0f);
    return true;
  }();
  (void)settings;
  FakeNetScene scene;
  scene.sharedToSend = true;
  scene.paceCar = (mode & 16) != 0;
  scene.startAI = scene.ghostEnabled = (mode & 128) != 0;
  VSceneCar* own = scene.AddCar(0, 71, 500);
  own->velocity.Set(1, 0, 0);
  scene.AddCar(1, 72, 510, "sample", true);
  scene.AddCar(2, 73, 520, "devtest", true);
  VNetwork net(nullptr, &scene);
  net.SetLocalRole(hosting, 71);
  net.AddClientInfo(71);
  net.AddClientInfo(72);
  net.SetClientBatch(71, 500, VMessage::BATCH_SIZE);
  net.SetClientBatch(72, 510, VMessage::BATCH_SIZE);
  if (mode & 32) {
    static QInfo* publicInfo = [] {
      auto* info = new QInfo("fuzz_vmessage_none.ini", QInfo::QUIET);
      info->SetInt("multiplayer.internet.public", 1);
      info->SetString("multiplayer.internet.listserver", "lists.example");
      return info;
    }();
    net.LoadSettings(publicInfo);
  }
  if (mode & 64) {
    const std::string pattern(reinterpret_cast<const char*>(data + 1), size - 1);
    qstring text;
    VNetwork::FormatServerText(pattern.c_str(), "host", 25000, text);
  }
  QNMessage* m = net.GetMessage()->GetMessage();
  m->MakeFrom(data + 1, int(size - 1));
  m->SetID(sender);
  net.GetMessage()->Handle();
  for (int step = 0; step < 3; step++) {
    scene.simTime += 7;
    for (int i = 0; i < scene.GetCarCount(); i++) {
      VSceneCar* car = scene.GetCar(i);
      if (car->flags & VSceneCar::FLAG_NETWORK)
        scene.StepNetworkCar(car, net.GetLagCorrection(car), scene.simTime, scene.simTime, (mode & 8) != 0);
    }
  }
  return 0;
}
