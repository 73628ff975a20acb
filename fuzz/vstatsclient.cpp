// Statistics-server replies: byte 0 picks HTTP (XML replies) or text
// commands, the rest is the reply every request of the client gets.
#include <engine/net/vstatsclient.h>
#include <tessel/qinfo.h>

#include "fuzz_support.h"

#include <memory>
#include <string>

// Runs the client's queries in a fixed order against one canned reply, so every parser meets the
// same bytes. What the queries return is ignored, and no result is compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  // An even first byte selects HTTP: 0x02 gives use_http=1 and also passes 2 to
  // GetCompetitionTable below.
  const bool http = (data[0] & 1) == 0;
  const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string settings =
      std::string("s\n{\n enable=1\n host=127.0.0.1\n use_http=") + (http ? "1" : "0") + "\n}\n";
  QInfo info("fuzz.ini", QInfo::QUIET);
  info.ReadText(settings.c_str(), settings.size());
  VStatsClient c;
  c.LoadSettings(&info, "s");
  // The lambda borrows answer, which is declared before c and therefore outlives it.
  c.SetTransport([&answer](bool, const char*, qstring& reply) {
    // The C string ends at the first zero byte, so later input is dropped; a one-byte input gives
    // an empty reply.
    reply = answer.c_str();
    return true;
  });
  VStatsClient::Customer cust;
  VStatsClient::RaceResult r;
  qstring text, ids[4], names[4];
  c.GetCustomer("1", &cust);
  c.GetMaxCID();
  c.GetCompetition("1", text);
  c.GetLastRace("1", &r);
  c.RankDistance("c", "t", 1);
  c.RankLapTime("c", "t", 1);
  c.GetBestLap("1", "1", "c", "t");
  c.GetBestLap("c", "t", &r);
  c.GetBestLap("t");
  c.GetBestDistance("c", "t", &r);
  c.GetBestDistance("c", "t", "1", "1", &r);
  c.GetCompetitions("*", ids, names, 4);
  c.GetCompResult("1", "1", "t", &r);
  auto table = std::make_unique<VStatsClient::Table>();
  c.GetBestLaps(80, "1", "c", "t", "2026-01-01", table.get());
  if (!http) c.GetBestDistances(3, "1", "c", "t", "", table.get());  // one request per entry
  auto comp = std::make_unique<VStatsClient::CompetitionTable>();
  c.GetCompetitionTable("1", comp.get(), data[0] & 2 ? 2 : 0, 0);
  // r still holds whatever the queries above left in it.
  c.AddRaceResult(r);
  c.Flush(100);
  return 0;
}
