// The engine manager's statistics client (a file of its own, so that the
// client alone does not bring in the manager).
#include <engine/net/vstatsclient.h>
#include <engine/session/vmanager.h>

namespace {

void* StatsCreate(VManager* manager) {
  auto* c = new VStatsClient();
  c->LoadSettings(manager->GetInfo(), "statsclient");
  return c;
}

void StatsDestroy(void* client) {
  delete static_cast<VStatsClient*>(client);
}

void StatsUpdate(void* client) {
  static_cast<VStatsClient*>(client)->Update();
}

const VManager::StatsClientMaker kStatsClientMaker = {StatsCreate, StatsDestroy, StatsUpdate,
                                                      VStatsClient::CarResultSink};

}  // namespace

void InstallStatsClient() {
  VManager::SetStatsClientMaker(&kStatsClientMaker);
}

VStatsClient* GetManagerStatsClient(VManager* manager) {
  if (!manager || VManager::GetStatsClientMaker() != &kStatsClientMaker) return nullptr;
  return static_cast<VStatsClient*>(manager->GetSlot(VManager::SLOT_STATS_CLIENT).object);
}
