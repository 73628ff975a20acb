#include "racehostnetrace.h"

#include <racehost/racehost.h>

#include <engine/net/vmanagernetwork.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetenginescene.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vgrid.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <platform/os_clock.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The wait between two looks at the session while a machine waits.
void Breathe() {
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// How often a waiting host tells its clients again where it is (a round
// trip may be lost), ms.
constexpr uint64_t kRetellMs = 20;
// A headless frame is 20 ms of the race.
constexpr uint64_t kFrameMs = 20;
// ms a client that has its car has for its first frame (it sets its race
// up: a slow machine may take a while).
constexpr int kFirstFrameMs = 30000;

// With a window, how often the host tells its clients where it is, ms.
constexpr uint64_t kWindowTellMs = 250;
// How often a host that waits for machines says so, ms.
constexpr uint64_t kWaitSayMs = 10000;

// The host's answer to a car asked for once its grid is closed.
constexpr const char* kRaceStarted = "The race has already started.";

// Why a machine could not join, after "can't join the race at HOST:PORT".
const char* ConnectFailureText(VNetwork::ConnectFailure failure) {
  switch (failure) {
    case VNetwork::NO_ANSWER:
      return ": nobody answered (no race host listens there, or the way to it is closed)";
    case VNetwork::KEY_ASKED:
      return ": the host asks for a key, and this machine has none (multiplayer.key)";
    case VNetwork::KEY_REFUSED:
      return ": the host refused this machine's key (multiplayer.key is not the host's)";
    case VNetwork::KEY_NOT_PROVED:
      return ": the host did not prove this machine's key (multiplayer.key)";
    case VNetwork::NO_OBJECT_IDS:
      return ": the host answered but took no part in a race";
    default:
      return "";
  }
}

// An int setting unless the settings have one.
void Default(QInfo* info, const char* key, int value) {
  if (info->GetInt(key, -1) < 0) info->SetInt(key, value);
}

}  // namespace

RaceHostNetRace::RaceHostNetRace(const RaceHostRaceOptions& options_) : options(options_) {
  hosting = options.hostPort > 0;
  on = hosting || !options.joinHost.empty();
}

void RaceHostNetRace::Settings(QInfo* info) const {
  if (!on) return;
  info->SetInt("multiplayer.enable", 1);
  if (hosting) {
    // The session's server on this machine; the host is a client of it.
    info->SetString("multiplayer.server", "127.0.0.1");
    info->SetInt("multiplayer.port", options.hostPort);
    // Its own client and one other at least.
    Default(info, "multiplayer.expected_clients", 2);
  } else {
    // The session's loopback names make a machine the host: a machine that
    // joins one on this machine names it otherwise.
    const bool here = options.joinHost == "127.0.0.1" || options.joinHost == "localhost";
    info->SetString("multiplayer.server", here ? "LOCALHOST" : options.joinHost.c_str());
    info->SetInt("multiplayer.port", options.joinPort);
  }
  if (info->GetInt("multiplayer.timeout_connect", 0) <= 0) info->SetInt("multiplayer.timeout_connect", 5000);
  if (info->GetInt("multiplayer.connect_attempts", 0) <= 0) info->SetInt("multiplayer.connect_attempts", 3);
  // A car's state 20 times a second (the session's default of one a second
  // is too coarse for cars side by side).
  Default(info, "multiplayer.time_per_update", 50);
  // Each machine brings its own car, the one of --car; no computer cars.
  info->SetString("race.car", options.car.c_str());
  info->SetInt("race.ai_cars", 0);
  info->SetString("race.ai_car_multiple", "");
  qstring driver;
  info->GetString("race.driver", driver, "");
  if (driver.IsEmpty()) info->SetString("race.driver", hosting ? "Host" : "Guest");
  Default(info, "race.expected_cars", 2);
  // The start lights are the start: every machine sees them.
  Default(info, "race.quickstart", 0);
}

bool RaceHostNetRace::Join(RaceHost& host) {
  VManager* m = host.GetManager();
  VNetwork* network = host.GetNetwork();
  VNetEngineScene* netScene = GetManagerNetScene(m);
  if (!network || !netScene || !(network->GetFlags() & VNetwork::CREATED)) {
    std::fprintf(stderr, "racehost: the manager made no multiplayer session\n");
    return false;
  }
  paceTimeout = m->GetInfo()->GetIntInRange("multiplayer.pace_timeout", 100, 600000, 5000);
  netScene->SetCommandFilter([this, &host](const char* line) { return TakeCommand(host, line); });
  if (hosting && (network->GetFlags() & VNetwork::ALLOW_REMOTE) && !network->HasKey()) {
    // Open to every address, the race would take any machine that finds
    // the port.
    std::fprintf(stderr,
                 "racehost: multiplayer.allow_remote=1 opens the race to every address: set multiplayer.key "
                 "as well (the same on every machine), or leave allow_remote out to race on this machine "
                 "only\n");
    return false;
  }
  if (hosting) {
    // A machine taken gets the race settings at once: it asks for its car
    // with them, and the host paces no machine without them.
    network->SetWelcomeListener([this, &host](int id) { Welcome(host, id); });
    // The grid closes when the start lights come on: a car that came later
    // would stand at a start that is over, and the race's results and pace
    // are those of the cars that started.
    netScene->SetNewCarDoor([m]() -> const char* {
      VRace* race = m->GetRace();
      return race && race->GetState() >= VRace::START_LIGHTS ? kRaceStarted : nullptr;
    });
  } else {
    netScene->SetRefusalListener([this](const char* reason) {
      if (refused) return;
      refused = true;
      refusal = reason ? reason : "";
    });
  }
  where = hosting ? "127.0.0.1:" + std::to_string(options.hostPort)
                  : options.joinHost + ":" + std::to_string(options.joinPort);
  if (!network->ConnectToServer()) {
    std::fprintf(stderr, "racehost: can't %s the race at %s%s\n", hosting ? "host" : "join", where.c_str(),
                 hosting ? "" : ConnectFailureText(network->GetConnectFailure()));
    return false;
  }
  if (hosting) {
    std::printf("racehost: hosting the race on port %d\n", options.hostPort);
  } else {
    // The host's settings make the race here.
    const uint64_t start = platform::MonotonicMs();
    while (!haveSettings && settingsError.empty() &&
           platform::MonotonicMs() - start < uint64_t(paceTimeout)) {
      network->Handle();
      Breathe();
    }
    if (!haveSettings) {
      std::fprintf(stderr, "racehost: the race at %s: %s\n", where.c_str(),
                   settingsError.empty() ? "the host sent no race settings" : settingsError.c_str());
      return false;
    }
    std::printf("racehost: joined the race at %s\n", where.c_str());
  }
  VRace* race = m->GetRace();
  if (!race || !race->GetGrid()->RequestAllCarsToEnter()) {
    std::fprintf(stderr, "racehost: can't ask the race at %s for a car\n", where.c_str());
    return false;
  }
  // The car stands on its grid slot when the host has announced it.
  VScene* scene = m->GetScene();
  const uint64_t start = platform::MonotonicMs();
  while (!scene->GetLocalCar() && !refused && platform::MonotonicMs() - start < uint64_t(paceTimeout)) {
    network->Handle();
    Breathe();
  }
  if (refused) {
    const std::string text = RaceHostRefusalText(where, refusal.c_str());
    std::fprintf(stderr, "racehost: %s\n", text.c_str());
    // With a window the driver sees it there too (a box that waits for
    // its answer).
    if (!options.headless) netScene->ShowError(text.c_str());
    return false;
  }
  if (!scene->GetLocalCar()) {
    std::fprintf(stderr, "racehost: the race at %s gave this machine no car\n", where.c_str());
    return false;
  }
  return true;
}

bool RaceHostNetRace::TakeCommand(RaceHost& host, const char* line) {
  RaceHostNetSettings settings;
  std::string error;
  if (std::string(line).rfind("racehost race ", 0) != 0) return false;
  // The host's own line, and a line again after the first, change nothing.
  if (hosting || haveSettings) return true;
  if (!ParseRaceHostNetSettings(line, &settings, &error)) {
    settingsError = "the host's race settings are not understood (" + error + ")";
    return true;
  }
  if (settings.track != options.track) {
    settingsError = "the host races on '" + settings.track + "', this machine on '" + options.track + "'";
    return true;
  }
  VManager* m = host.GetManager();
  QInfo* info = m->GetInfo();
  for (const auto& [key, value] : settings.values) info->SetInt(key.c_str(), value);
  if (VRace* race = m->GetRace()) race->ReadSettings();
  haveSettings = true;
  return true;
}

void RaceHostNetRace::PaceToWall() {
  const uint64_t now = platform::MonotonicMs();
  if (nextWallFrame > now) platform::SleepMs(int(nextWallFrame - now));
  nextWallFrame = std::max(now, nextWallFrame) + kFrameMs;
}

void RaceHostNetRace::Pace(RaceHost& host) {
  if (!on || !options.headless) return;
  if (hosting)
    PaceHost(host);
  else
    PaceClient(host);
}

void RaceHostNetRace::Welcome(RaceHost& host, int clientId) {
  VNetwork* network = host.GetNetwork();
  if (!network) return;
  // To every client: those that have the settings keep theirs.
  network->GetMessage()->OutCommand(
      RaceHostNetSettingsLine(host.GetManager()->GetInfo(), options.track).c_str(), true);
  settled.insert(clientId);
}

bool RaceHostNetRace::Paced(RaceHost& host, int clientId) const {
  if (!settled.count(clientId)) return false;
  VScene* scene = host.GetManager()->GetScene();
  for (int i = 0; i < scene->GetCarCount(); i++)
    if (const VSceneCar* car = scene->GetCar(i); car && car->clientId == clientId) return true;
  return false;
}

void RaceHostNetRace::PaceHost(RaceHost& host) {
  VNetwork* network = host.GetNetwork();
  VRace* race = host.GetManager()->GetRace();
  if (!network || !race) return;
  // The clients whose race has not yet come as far as the host's: a
  // client's first frame comes after its car stands on the grid; from then
  // on each of its frames lets the host take one. Only clients with their
  // settings and a car of their own count.
  bool paced = false;
  auto behind = [&] {
    std::vector<int> late;
    paced = false;
    for (int i = 0; i < network->GetClientInfoCount(); i++) {
      const VNetwork::ClientInfo& c = network->GetClientInfo(i);
      if (c.id < 0 || c.id == network->GetClientID() || !Paced(host, c.id)) continue;
      paced = true;
      if (!c.timed) {
        late.push_back(c.id);
        continue;
      }
      auto need = clientNeed.find(c.id);
      if (need == clientNeed.end()) continue;  // taken below
      if (int32_t(uint32_t(c.clientTime) - uint32_t(need->second)) < 0) late.push_back(c.id);
    }
    return late;
  };
  // On its grid the host waits for the machines that join in real time,
  // alone or with the machines already there (the session's wait for its
  // clients is real time too: its time-out is on the race's clock, which
  // would otherwise run ahead of the wall's as fast as the machines take
  // their frames); nobody waits for the cool-down after the flag.
  if (race->GetState() == VRace::WAIT_FOR_CARS) PaceToWall();
  std::vector<int> late = behind();
  if (!paced || race->GetState() >= VRace::ALL_FINISHED) return;
  const uint64_t start = platform::MonotonicMs();
  uint64_t retold = start;
  for (; !late.empty(); late = behind()) {
    const uint64_t now = platform::MonotonicMs();
    if (now - retold >= kRetellMs) {
      // Where the host is, again (it may have been lost).
      network->GetMessage()->OutRoundTrip();
      retold = now;
    }
    // A client still setting its race up (its car is there, its first
    // frame not yet) has longer, from when the host began to wait for it;
    // a client that runs has its limit for each frame.
    std::vector<std::pair<int, int>> overdue;  // id, its limit
    for (int id : late) {
      const VNetwork::ClientInfo* c = network->FindClientInfo(id);
      if (c && !c->timed) {
        const uint64_t since = firstWait.emplace(id, now).first->second;
        const int limit = std::max(paceTimeout, kFirstFrameMs);
        if (now - since >= uint64_t(limit)) overdue.push_back({id, limit});
      } else if (now - start >= uint64_t(paceTimeout)) {
        overdue.push_back({id, paceTimeout});
      }
    }
    if (!overdue.empty()) {
      for (auto [id, limit] : overdue) {
        std::printf("racehost: client %d has not kept pace for %d ms; it is dropped and the race goes on\n",
                    id, limit);
        network->DropClient(id);
        clientNeed.erase(id);
        firstWait.erase(id);
        settled.erase(id);
      }
      std::fflush(stdout);
      continue;
    }
    network->Handle();
    Breathe();
  }
  // The next frame of each client lets the host take its next one.
  for (int i = 0; i < network->GetClientInfoCount(); i++) {
    const VNetwork::ClientInfo& c = network->GetClientInfo(i);
    if (c.id < 0 || c.id == network->GetClientID() || !c.timed || !Paced(host, c.id)) continue;
    auto need = clientNeed.find(c.id);
    if (need == clientNeed.end())
      clientNeed[c.id] = c.clientTime + int32_t(kFrameMs);
    else
      need->second += int32_t(kFrameMs);
  }
}

void RaceHostNetRace::PaceClient(RaceHost& host) {
  VNetwork* network = host.GetNetwork();
  VRace* race = host.GetManager()->GetRace();
  if (!network || !race || gone || race->GetState() >= VRace::ALL_FINISHED) return;
  int32_t t = 0;
  if (!network->GetServerSimTime(&t)) {
    PaceToWall();
    return;
  }
  if (!hostTime) {
    hostTime = true;
    hostNeed = t;
  }
  // The next frame when the host has taken its next one. The host may
  // wait for another machine meanwhile: it is gone only when it falls
  // silent (or holds its race beyond any machine's limit).
  uint64_t retold = platform::MonotonicMs();
  while (network->GetServerSimTime(&t) && int32_t(uint32_t(t) - uint32_t(hostNeed)) < 0) {
    const uint64_t now = platform::MonotonicMs();
    if (!hostStill) hostStill = now;
    if (CheckHost(host)) return;
    // How far this machine has come, again (it may have been lost).
    if (now - retold >= kRetellMs) {
      network->GetMessage()->OutRoundTripRequest();
      retold = now;
    }
    network->Handle();
    Breathe();
  }
  hostStill = 0;
  hostNeed += int32_t(kFrameMs);
}

bool RaceHostNetRace::CheckHost(RaceHost& host) {
  if (!on || hosting || gone) return gone;
  VNetwork* network = host.GetNetwork();
  VRace* race = host.GetManager()->GetRace();
  // After the flag the host may end first.
  if (!network || !race || race->GetState() >= VRace::ALL_FINISHED) return false;
  const uint64_t now = platform::MonotonicMs();
  const uint64_t heard = network->GetServerHeardMs();
  // Headless, a machine whose race has not yet come as far as the host's
  // last time has nothing to wait for: the host's silence counts once this
  // machine waits for it. The host takes no frame of its race after its
  // flag for anyone and ends 3 s of its race later, while a machine behind
  // it still races to its own flag.
  int32_t t = 0;
  const bool behindHost = options.headless && hostTime && network->GetServerSimTime(&t) &&
                          int32_t(uint32_t(t) - uint32_t(hostNeed)) >= 0;
  std::string why;
  if (!network->IsConnected())
    why = "the connection to it was lost";
  else if (heard && now - heard >= uint64_t(paceTimeout) && !behindHost)
    why = "nothing came from it for " + std::to_string(now - heard) + " ms";
  else if (hostStill && now - hostStill >= uint64_t(std::max(paceTimeout, kFirstFrameMs) + paceTimeout))
    why = "its race has stood still for " + std::to_string(now - hostStill) + " ms";
  if (why.empty()) return false;
  gone = true;
  const std::string text = "the host of the race at " + where + " is gone (" + why +
                           "); this machine's race ends, the host's cars retired";
  std::printf("racehost: %s\n", text.c_str());
  std::fflush(stdout);
  if (!options.headless)
    if (VNetEngineScene* netScene = GetManagerNetScene(host.GetManager())) netScene->ShowError(text.c_str());
  return true;
}

bool RaceHostNetRace::HostGone(RaceHost& host) {
  if (!on) return false;
  if (!hosting) return CheckHost(host);
  VManager* m = host.GetManager();
  VNetwork* network = host.GetNetwork();
  VRace* race = m->GetRace();
  if (!network || !race) return false;
  // The host waits on its grid for the machines it expects: said now and
  // then, and how long it waits. The wait is bounded by the wall clock from
  // when it began: the session looks at its time-out only once every car
  // it expects is there, and a machine that never comes brings no car.
  bool overdue = false;
  if (race->GetState() == VRace::WAIT_FOR_CARS && network->GetExpectedClients() > 0) {
    const uint64_t now = platform::MonotonicMs();
    if (!waitBegan) waitBegan = now;
    int joined = 0;
    for (int i = 0; i < network->GetClientInfoCount(); i++)
      if (network->GetClientInfo(i).id >= 0) joined++;
    if (joined < network->GetExpectedClients()) {
      if (!waitSaid || now - waitSaid >= kWaitSayMs) {
        waitSaid = now;
        std::printf(
            "racehost: the race waits on its grid for %d more machine(s) to join "
            "(multiplayer.expected_clients=%d, this one counted); it is broken off after "
            "multiplayer.expected_clients_timeout=%d s\n",
            network->GetExpectedClients() - joined, network->GetExpectedClients(),
            network->GetExpectedClientsTimeout());
        std::fflush(stdout);
      }
      overdue = now - waitBegan >= uint64_t(network->GetExpectedClientsTimeout()) * 1000;
    }
  }
  if (overdue && !m->IsGameBroken()) m->BreakGame();
  // The session broke the race off (the expected machines did not come).
  if (m->IsGameBroken() && race->GetState() < VRace::ALL_FINISHED) {
    std::printf(
        "racehost: not every machine joined within multiplayer.expected_clients_timeout=%d s; the "
        "race is broken off\n",
        network->GetExpectedClientsTimeout());
    std::fflush(stdout);
    return true;
  }
  return false;
}

std::vector<int> RaceHostNetRace::RetiredCars(RaceHost& host) const {
  std::vector<int> retired;
  if (!gone) return retired;
  VScene* scene = host.GetManager()->GetScene();
  for (int i = 0; i < scene->GetCarCount(); i++)
    if (const VSceneCar* car = scene->GetCar(i); car && (car->flags & VSceneCar::FLAG_NETWORK))
      retired.push_back(i);
  return retired;
}

void RaceHostNetRace::AfterFrame(RaceHost& host) {
  if (!on) return;
  VNetwork* network = host.GetNetwork();
  // A client tells the host how far it has come (its clock, a frame on).
  if (!hosting) {
    if (network && options.headless && !gone) network->GetMessage()->OutRoundTripRequest();
    return;
  }
  if (!network) return;
  std::set<int> present;
  for (int i = 0; i < network->GetClientInfoCount(); i++) {
    const int id = network->GetClientInfo(i).id;
    if (id >= 0 && id != network->GetClientID()) present.insert(id);
  }
  // Machines that left are forgotten.
  for (auto it = settled.begin(); it != settled.end();)
    it = present.count(*it) ? std::next(it) : settled.erase(it);
  for (auto it = firstWait.begin(); it != firstWait.end();)
    it = present.count(it->first) ? std::next(it) : firstWait.erase(it);
  for (auto it = clientNeed.begin(); it != clientNeed.end();)
    it = present.count(it->first) ? std::next(it) : clientNeed.erase(it);
  // Headless after each frame; with a window now and then, so that a
  // client hears its host while the host's race is paused.
  const uint64_t now = platform::MonotonicMs();
  if (!present.empty() && (options.headless || now - lastTold >= kWindowTellMs)) {
    network->GetMessage()->OutRoundTrip();
    lastTold = now;
  }
}
