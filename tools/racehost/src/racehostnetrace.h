// The network race of the race host's race mode: one machine hosts the
// manager's multiplayer session (`racehost race --host PORT`), the others
// join it (`--join HOST:PORT`); each brings one car of its own onto the
// hosting machine's grid and sees the others' cars where their states put
// them (the session's lag correction).
//
// The host hands every machine that joins its race settings (the track,
// the laps, the start's timing: a "racehost race ..." command line of the
// session) before the joining machine asks for its car; the grid comes
// with the session's car announcements, the start lights with its
// "trigger lights".
//
// Headless each machine runs the race on its own clock, a frame at a time:
// the machines keep each other's pace through the session's round trips.
// After each frame the host tells its clients its simulated time (kind
// 21) and each client its clock (kind 19); a client takes its next frame
// when the host's time has gone on by a frame, the host when every paced
// client's clock has. The host paces a client once it has been handed the
// race settings (as soon as it is taken) and has a car of its own on the
// grid; what a client says of itself (its status) paces nothing. A client
// that has its car has multiplayer.pace_timeout ms (5000), and at least
// 30 s for its first frame, to keep pace; one that does not is dropped and
// the race goes on. With a window the machines' clocks run in real time
// and nobody waits.
//
// A client whose host is gone (its connection lost, nothing from it for
// multiplayer.pace_timeout ms while the client waits for it, or its race
// held far beyond any machine's limit) says so and ends its race: its files
// are written, the cars of the host's grid retired. A client behind its
// host races on to the host's last time first: the host ends its race
// 3 s after its own flag, however far behind a client is.
//
// Once the host's start lights have come on its grid is closed: a machine
// that joins later is refused its car ("The race has already started.")
// and ends at once, saying so; the host's race goes on as it was.
//
// Main thread only.
#pragma once

#include <racehost/racehostrace.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class QInfo;
class RaceHost;

class RaceHostNetRace {
 public:
  explicit RaceHostNetRace(const RaceHostRaceOptions& options);

  // A network race was asked for; this machine hosts it.
  bool IsOn() const { return on; }
  bool IsHosting() const { return hosting; }
  // The session's settings, before the manager starts.
  void Settings(QInfo* info) const;
  // The session connected; a joining machine takes the host's race
  // settings; the car asked for stands on the grid. False (reported) when
  // any of it fails.
  bool Join(RaceHost& host);
  // Headless, before each frame: waits for the other machines' pace.
  void Pace(RaceHost& host);
  // After each frame: the host tells every client how far it is.
  void AfterFrame(RaceHost& host);
  // After each frame: true when the race ends for the network: a client's
  // host is gone (said once, in the window too), or the host's session
  // broke the race off (the machines it expected did not all join within
  // multiplayer.expected_clients_timeout). A host waiting for machines
  // says so now and then.
  bool HostGone(RaceHost& host);
  // The scene indices of the cars of machines that are gone (a client
  // whose host is gone: every car of the host's grid but its own).
  std::vector<int> RetiredCars(RaceHost& host) const;

 private:
  // A frame of the race's 20 ms no sooner than the wall clock's.
  void PaceToWall();
  void PaceHost(RaceHost& host);
  void PaceClient(RaceHost& host);
  // A "racehost race ..." line from the session (true: taken).
  bool TakeCommand(RaceHost& host, const char* line);
  // Host: the race settings to a client just taken.
  void Welcome(RaceHost& host, int clientId);
  // Host: whether the client keeps the host's pace (it has its settings
  // and a car of its own).
  bool Paced(RaceHost& host, int clientId) const;
  // Client: whether the host is gone (said once when it is).
  bool CheckHost(RaceHost& host);

  const RaceHostRaceOptions& options;
  bool on = false, hosting = false;
  int paceTimeout = 5000;  // ms
  // Host: each client's clock that lets the host take its next frame; the
  // clients handed the settings; when the host began to wait for each
  // client's first frame (monotonic ms).
  std::map<int, int32_t> clientNeed;
  std::set<int> settled;
  std::map<int, uint64_t> firstWait;
  // "HOST:PORT" of the race.
  std::string where;
  // Client: the host's settings arrived (and were taken); the host's last
  // time that was waited for; the host went silent.
  bool haveSettings = false;
  std::string settingsError;
  // Client: the host refused this machine's car, and its reason.
  bool refused = false;
  std::string refusal;
  bool hostTime = false;
  int32_t hostNeed = 0;
  // Client: since when the host's time has not gone on (monotonic ms, 0:
  // it has); the host is gone.
  uint64_t hostStill = 0;
  bool gone = false;
  // Host: when it began to wait on its grid for the machines it expects,
  // when it last said so, and when it last told its clients where it is
  // (monotonic ms).
  uint64_t waitBegan = 0, waitSaid = 0, lastTold = 0;
  uint64_t nextWallFrame = 0;
};
