// RaceHostServices: the network services a race host runs beside its race.
//
//   the engine console with its network ports: console.port (26000) takes
//       command lines, console.port_mt (26002) answers "ping" and "info",
//       console.port_server (0: none) is the ENet console server; all bound
//       to console.bind (127.0.0.1 unless set). The manager polls it in
//       every frame, running or paused.
//   remote start (autojoin.*): a controlling race host listens on
//       autojoin.port; a slave race host (autojoin.slave=1) connects to
//       multiplayer.server, waits for START to start its race, stops on
//       BREAK (a later START resumes) and ends on QUIT. Each command is
//       printed on the console ("RaceHost: remote start START at 1234 ms",
//       the simulated time). With autojoin.slaves=N (0 to 8; 0 unless
//       set) the controller's race stands on its grid until N slaves
//       proved the key, then starts and sends them all the race settings
//       and START ("RaceHost: remote start: N slaves ready").
//   the statistics client (statsclient.*): the manager builds it, the cars'
//       race results go through it and the frame sends them.
//
// Install runs once before the race host makes its manager; then a
// RaceHostServices wraps the host's frame. Main thread only.
#pragma once

class RaceHost;
class VAutoJoin;

class RaceHostServices {
 public:
  // Hands the manager the makers of the three services (before any race
  // host is made).
  static void Install();

  explicit RaceHostServices(RaceHost* host);
  // A remote-start slave waits for START, a controller that waits for its
  // slaves waits for them; any other host starts its race.
  void Start();
  // The race has started (a slave's START, a controller's slaves ready).
  bool Started() const { return started; }
  // One frame of the race host, then Poll.
  void Frame();
  // Remote start after a frame of a loop of the host's own (the race
  // mode's): the controller polls its slaves, a slave connects (again every
  // second while it is not) and obeys what arrived.
  void Poll();
  // The controller ends its slaves' sessions: BREAK, then QUIT, each given
  // a few frames to arrive.
  void End();
  // A slave was told to end (QUIT).
  bool QuitAsked() const { return quit; }
  bool IsSlave() const;

 private:
  void Obey(const char* command);

  RaceHost* host;
  VAutoJoin* autojoin = nullptr;
  bool started = false;
  bool quit = false;
  // The slaves a controller waits for before its race starts.
  int waitSlaves = 0;
  unsigned long long nextConnect = 0;
};
