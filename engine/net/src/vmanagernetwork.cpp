/*
 * Connects multiplayer sessions to the engine manager through tables of function pointers.
 * InstallManagerNetwork registers the tables, and Create builds the session object that the
 * manager's network slot holds. Handle and Destroy get that object back as an untyped pointer. The
 * accessors at the end read it from the slot, while chat and the race, scene and grid hooks go
 * through VNetwork's static side instead.
 */
#include <engine/net/vmanagernetwork.h>

#include <engine/net/vconsole.h>
#include <engine/net/vlistservernotice.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetenginescene.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vgrid.h>
#include <engine/session/vmanager.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qinfo.h>

#include <memory>

namespace {

// The session with its engine side, as the manager's slot holds it.
struct ManagerSession {
  // Declared first so that it is destroyed last: network is built with a pointer to this scene.
  VNetEngineScene scene;
  std::unique_ptr<VNetwork> network;
  // Only for a public session.
  std::unique_ptr<VListServerNotice> notice;
  // When false, the network object still exists, but it is neither created nor handled and does
  // not become the current one.
  bool enabled = false;
};

// A chat line typed at the console goes to the running session.
void SendChat(const char* text) {
  // With no current session the line is dropped.
  if (VNetwork* n = VNetwork::GetCurrent()) n->GetMessage()->OutChat(text);
}

void* Create(VManager* manager) {
  auto* s = new ManagerSession();
  const QInfo* info = manager->GetInfo();
  s->network = std::make_unique<VNetwork>(info, &s->scene);
  s->enabled = info && info->GetInt("multiplayer.enable", 0) != 0;
  if (s->network->IsInternetPublic()) {
    s->notice = std::make_unique<VListServerNotice>();
    s->notice->LoadSettings(info);
    // The callback holds the bare session pointer, so it is valid only while the session lives.
    // The port is asked for at each notice because network->Create() has not run yet here.
    s->scene.SetListServerNotifier(
        [s](const char* host, int cars) { return s->notice->Notify(host, s->network->GetPort(), cars); });
  }
  if (s->enabled) {
    s->network->Create();
    VNetwork::SetCurrent(s->network.get());
    VConsole::SetChatSender(SendChat);
  }
  return s;
}

void Destroy(void* object) {
  auto* s = static_cast<ManagerSession*>(object);
  // Only the current session clears the globals, so destroying a disabled or replaced one leaves
  // the running session's chat alone. This comes before the delete, or GetCurrent would return a
  // freed network.
  if (VNetwork::GetCurrent() == s->network.get()) {
    VNetwork::SetCurrent(nullptr);
    VConsole::SetChatSender(nullptr);
  }
  delete s;
}

void Handle(void* object) {
  auto* s = static_cast<ManagerSession*>(object);
  if (s->enabled) s->network->Handle();
}

void FillRaceHooks(VRaceHooks* race, VStandingsHooks* standings) {
  if (race) VNetwork::FillRaceNetHooks(race);
  if (standings) VNetwork::FillStandingsNetHooks(standings);
}

// The scene's per-step slot and its reset reach the running session.
void FillSceneHooks(VSceneHooks* scene) {
  if (scene) VNetwork::FillSceneHooks(scene);
}

const VManager::NetworkMaker kNetworkMaker = {Create, Destroy, Handle, FillRaceHooks, FillSceneHooks};

// The race grid's network side: through the current session.
const VGridNetHooks kGridNetHooks = [] {
  VGridNetHooks h;
  VNetwork::FillGridNetHooks(&h);
  return h;
}();

ManagerSession* SessionOf(VManager* manager) {
  // The slot's object is untyped. The cast holds only if this maker filled the slot, so any other
  // installed maker gives null.
  if (!manager || VManager::GetNetworkMaker() != &kNetworkMaker) return nullptr;
  return static_cast<ManagerSession*>(manager->GetSlot(VManager::SLOT_NETWORK).object);
}

}  // namespace

void InstallManagerNetwork() {
  VManager::SetNetworkMaker(&kNetworkMaker);
  InstallGridNetHooks();
  // Touching cars go to the session's collision message.
  VCar::SetCollisionHandler(VNetwork::CarCollision);
}

void InstallGridNetHooks() {
  VGrid::SetNetHooks(&kGridNetHooks);
}

VNetwork* GetManagerNetwork(VManager* manager) {
  ManagerSession* s = SessionOf(manager);
  return s ? s->network.get() : nullptr;
}

VListServerNotice* GetManagerListServerNotice(VManager* manager) {
  ManagerSession* s = SessionOf(manager);
  // Null also for a session that is not public, as Create makes no notice then.
  return s ? s->notice.get() : nullptr;
}

VNetEngineScene* GetManagerNetScene(VManager* manager) {
  ManagerSession* s = SessionOf(manager);
  return s ? &s->scene : nullptr;
}
