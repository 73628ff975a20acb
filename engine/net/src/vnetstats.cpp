/*
 * Writes the network section of the statistics pages: settings, connection and, on the host, its
 * clients. Install registers the writer once, and the writer asks for the current session each
 * time it runs, so sessions may come and go afterwards.
 */
#include <engine/net/vnetstats.h>

#include <engine/net/vnetwork.h>
#include <engine/session/vmanager.h>
#include <engine/session/vstatspages.h>

#include <tessel/qinfo.h>
#include <wirra/qnclient.h>
#include <wirra/qnserver.h>

#include <cstdio>

namespace {

void WriteNetworkSection(const VSceneCar*, VStatsLines* out) {
  VNetStats::Write(VNetwork::GetCurrent(), out);
}

}  // namespace

void VNetStats::Write(VNetwork* net, VStatsLines* out) {
  if (!out) return;
  // Written even without a session, so the section then holds this single line with 0.
  out->Int("Enabled", net ? 1 : 0);
  if (!net) return;
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  QNServer* server = net->GetServer();
  QNClient* client = net->GetClient();
  out->Text("Server", net->GetServerName());
  const bool internet = (net->GetFlags() & VNetwork::INTERNET_PUBLIC) != 0;
  out->Int("Internet server", internet ? 1 : 0);
  qstring list;
  // The list server is read only for a public internet server; others show a dash.
  if (internet && info) info->GetString("multiplayer.internet.listserver", list, "0.0.0.0");
  out->Text("Listserver", internet ? list.cstr() : "-");
  out->Int("IsServer", net->IsHost() ? 1 : 0);
  // A host shows 1 here too, since it joins its own server through a client.
  out->Int("IsClient", client ? 1 : 0);
  out->Printf(
      "Interpolation", "%s, %d ms per update", net->IsLinear() ? "Linear" : "Spline",
      info ? info->GetInt("multiplayer.time_per_update", net->GetTimePerUpdate()) : net->GetTimePerUpdate());
  out->Int("This machine's ID", net->GetClientID());
  out->Int("This machine network time", net->GetTime());
  out->Int("Server time (estimated for clients)",
           net->GetTime() + (net->IsHost() ? 0 : net->GetServerOffset()));
  // Only the host knows the other machines, so clients skip this list.
  if (server && net->IsHost()) {
    out->Int("Clients", server->GetClientCount());
    for (int i = 0; i < server->GetClientCount(); i++) {
      const QNServer::Client& c = server->GetClient(i);
      // Stays 0 for a peer that is connected but has no client record, such as one still proving
      // the key.
      int cars = 0;
      if (VNetwork::ClientInfo* ci = net->FindClientInfo(c.id)) cars = ci->cars;
      char label[32];
      std::snprintf(label, sizeof label, "Client%d", i);
      out->Printf(label, "ID %d, addr %s, timeOffset %d, roundtrip %d (ENet %d); cars %d\n", c.id,
                  c.address.ToString(), c.offset, server->GetClientRoundTripTimeByID(c.id),
                  server->GetClientRoundTripTimeByID_Enet(c.id), cars);
    }
  }
  if (client) {
    out->Printf("Client roundtrip time", "%d (ENet %d)", net->GetRoundTripTime(), client->GetRoundTripTime());
    out->Int("Client time offset", net->GetServerOffset());
  }
  out->Int("Port", net->GetPort());
}

void VNetStats::Install() {
  VStatsPages::SetSectionWriter(VStatsPages::SECTION_NETWORK, WriteNetworkSection);
}
