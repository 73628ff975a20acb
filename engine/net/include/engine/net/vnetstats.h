// VNetStats: the network session's lines of the statistics pages' network
// page (page 5), before the scene's car lines:
//
//   Enabled, Server, Internet server, Listserver, IsServer, IsClient
//   Interpolation: Linear|Spline, <multiplayer.time_per_update> ms per update
//   This machine's ID, This machine network time, Server time (estimated for clients)
//   Clients, Client<n> (serving machine), Client roundtrip time, Client time offset, Port
//
// Without a current session only "Enabled: 0". InstallEngineConsole
// installs it as the pages' network section. Main thread.
#pragma once

class VNetwork;
class VStatsLines;

class VNetStats {
 public:
  static void Write(VNetwork* network, VStatsLines* out);
  static void Install();
};
