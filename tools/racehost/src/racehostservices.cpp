/*
 * Ties a race to the remote start link, on which this process is either the server or a client
 * that obeys it. The constructor looks the link up once, so one made later is not seen by this
 * object. Start either starts the race or pauses the clock and leaves `started` false; Poll, run
 * after each host frame, then brings the delayed start, from a command on a client or from enough
 * authenticated clients on the server. Both of those paths test `started`, so neither starts a
 * race that already runs.
 */
#include <racehost/racehost.h>
#include <racehost/racehostservices.h>

#include <engine/net/vautojoin.h>
#include <engine/net/vconsole.h>
#include <engine/net/vstatsclient.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vtime.h>
#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <wirra/qnclient.h>

#include <cstdio>
#include <cstring>

void RaceHostServices::Install() {
  InstallEngineConsole(true);
  InstallAutoJoin();
  InstallStatsClient();
}

RaceHostServices::RaceHostServices(RaceHost* host_) : host(host_) {
  autojoin = VAutoJoin::Current();
  VManager* m = host->GetManager();
  // The controller's race runs while its clock does: a slave that
  // connects then gets the race settings and START at once.
  if (autojoin && autojoin->IsServer() && m)
    autojoin->SetRaceRunning([m] { return m->GetTime() && m->GetTime()->IsRunning(); });
  if (autojoin && autojoin->IsServer() && m) {
    const int n = m->GetInfo()->GetInt("autojoin.slaves", 0);
    if (n < 0 || n > VAutoJoin::MAX_CLIENTS)
      qwarn("RaceHost: autojoin.slaves=%d is out of range (0 to %d); the race starts without waiting", n,
            VAutoJoin::MAX_CLIENTS);
    else
      waitSlaves = n;
  }
}

// The client must exist too: Poll calls through GetClient() with no check of its own.
bool RaceHostServices::IsSlave() const {
  return autojoin && !autojoin->IsServer() && autojoin->GetClient();
}

void RaceHostServices::Start() {
  if (IsSlave()) {
    // The clock stands until the controller's START.
    host->GetManager()->Pause(true);
    host->GetManager()->ConsolePrint("RaceHost: waiting for remote start\n");
    return;
  }
  if (waitSlaves > 0) {
    // The clock stands until the slaves are there; a slave that proves the
    // key meanwhile gets nothing from the link (no race runs).
    host->GetManager()->Pause(true);
    char line[96];
    std::snprintf(line, sizeof(line), "RaceHost: waiting for %d remote-start slave%s\n", waitSlaves,
                  waitSlaves == 1 ? "" : "s");
    host->GetManager()->ConsolePrint(line);
    return;
  }
  host->Start();
  started = true;
}

// START has two meanings: in the sequence START, BREAK, START the first calls host->Start() and
// the last only lifts the pause.
void RaceHostServices::Obey(const char* command) {
  VManager* m = host->GetManager();
  if (std::strcmp(command, "START") == 0) {
    if (!started) {
      host->Start();
      started = true;
    } else {
      m->Pause(false);
    }
  } else if (std::strcmp(command, "BREAK") == 0) {
    m->Pause(true);
  } else if (std::strcmp(command, "QUIT") == 0) {
    m->Pause(true);
    quit = true;
  } else if (std::strcmp(command, "SET_RACE") != 0) {
    // SET_RACE fails this test and is only logged below; an unknown command returns before the
    // log.
    qwarn("RaceHost: remote start sent an unknown command; ignored");
    return;
  }
  char line[128];
  std::snprintf(line, sizeof(line), "RaceHost: remote start %s at %d ms\n", command,
                m->GetTime() ? m->GetTime()->GetSimTime() : 0);
  m->ConsolePrint(line);
  qinfo("%s", line);
}

void RaceHostServices::Frame() {
  host->Frame();
  Poll();
}

void RaceHostServices::Poll() {
  if (!autojoin) return;
  if (autojoin->IsServer()) {
    autojoin->Poll();
    // At least, not exactly: with 2 awaited, the count may go from 1 to 3 between two polls.
    if (!started && waitSlaves > 0 && autojoin->GetAuthenticatedCount() >= waitSlaves) {
      host->Start();
      started = true;
      autojoin->SendRaceSettings();
      autojoin->SendStart();
      char line[96];
      std::snprintf(line, sizeof(line), "RaceHost: remote start: %d slave%s ready\n", waitSlaves,
                    waitSlaves == 1 ? "" : "s");
      host->GetManager()->ConsolePrint(line);
      qinfo("%s", line);
    }
    return;
  }
  if (!IsSlave() || quit) return;
  const unsigned long long now = platform::MonotonicMs();
  if (!autojoin->IsConnected() && now >= nextConnect) {
    // A connection that did not come about (or broke) is tried again.
    if (!autojoin->GetClient()->IsConnected()) autojoin->Connect();
    // Moved on even when no Connect was made, so the link is looked at once a second at most.
    nextConnect = now + 1000;
  }
  qstring command;
  // At most 16 commands a frame, so a flood can't hold up the race; the rest wait for the next
  // Poll. QUIT ends the reading for good.
  for (int guard = 0; guard < 16 && !quit && autojoin->HandleInput(command); guard++)
    Obey(command.cstr() ? command.cstr() : "");
}

void RaceHostServices::End() {
  if (!autojoin || !autojoin->IsServer()) return;
  // Calls the link's Poll, not this class's, which could still start a waiting race during the
  // shutdown.
  auto pump = [this](int ms) {
    const unsigned long long until = platform::MonotonicMs() + unsigned(ms);
    while (platform::MonotonicMs() < until) {
      host->Frame();
      autojoin->Poll();
      VPhysicsThread::Sleep(5);
    }
  };
  autojoin->SendBreak();
  pump(300);
  autojoin->SendQuit();
  pump(300);
}
