// The engine manager's multiplayer session: InstallManagerNetwork hands the
// manager the session's maker, so that the manager creates the session
// (VNetwork over a VNetEngineScene) while it builds the engine, starts it
// with multiplayer.enable (VNetwork::Create), pumps it in every race frame
// and deletes it at tear-down. A program calls it once before
// VManager::Create; a host that plays then connects
// (GetManagerNetwork(...)->ConnectToServer) before the race. It also puts
// the session into the race grid's network hooks (VNetwork::FillGridNetHooks),
// the race's and the standings' hooks (through the maker: the manager's
// start-up and VManager::FillNetworkRaceHooks) and the cars' collision
// handler (VNetwork::CarCollision).
//
// Main thread only.
#pragma once

class VListServerNotice;
class VManager;
class VNetEngineScene;
class VNetwork;

void InstallManagerNetwork();
// Only the race grid's network hooks (a multi-screen master without a
// multiplayer session: its removals reach the slaves).
void InstallGridNetHooks();
// The manager's session and its engine side, or null (none, or not made
// by the maker above).
VNetwork* GetManagerNetwork(VManager* manager);
VNetEngineScene* GetManagerNetScene(VManager* manager);
// The list-server notice of a public session (multiplayer.internet.public),
// else null.
VListServerNotice* GetManagerListServerNotice(VManager* manager);
