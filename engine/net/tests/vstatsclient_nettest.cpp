// The statistics client against servers the test runs on 127.0.0.1: an HTTP
// server with canned XML replies (free TCP port) and an ENet server with
// canned text replies (free UDP port). Every request is checked byte for
// byte, every result taken from its reply.
#include <engine/net/vstatsclient.h>
#include <engine/net/vtimedramp.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarresult.h>

#include "support/cannedhttpserver.h"
#include "support/freeport.h"

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/loopbacktcp.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An ENet server answering text commands by their first word.
class CannedTextServer {
 public:
  // A port found free can be taken by another process before Create binds it, so up to 20 ports
  // are tried. If all of them fail, port stays 0, which the fixture checks before it builds a
  // client.
  CannedTextServer() {
    for (int tries = 0; tries < 20 && !port; tries++) {
      int p = FreeUdpPort();
      if (p && server.Create(p, 4, "127.0.0.1")) port = p;
    }
    thread = std::thread([this] { Run(); });
  }
  ~CannedTextServer() {
    // The flag has to be set before the join: Run looks at it once per pass, and destroying a
    // thread that was not joined would end the program.
    stop = true;
    thread.join();
  }
  // The key is either a whole command or just its first word, and a second call with the same key
  // replaces the text. The lock is needed because Run reads the map on the server thread.
  void Reply(const std::string& word, const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    replies[word] = text;
  }
  // Returns a copy made under the lock, so a test can go through it while Run still appends.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> g(lock);
    return commands;
  }
  int port = 0;

 private:
  // Body of the server thread: takes one command at a time, records it, looks up its answer and
  // sends that back to the client that asked.
  void Run() {
    while (!stop) {
      QNMessage* m = server.Receive();
      if (!m) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      m->Rewind(true);
      char buf[4096] = "";
      m->GetString(buf, sizeof(buf));
      // For a command without a blank, find gives npos and substr then takes the whole text, so
      // word equals text.
      std::string text = buf, word = text.substr(0, text.find(' '));
      std::string answer;
      bool silent = false;
      {
        // The lock covers only the record and the lookup. The answer is copied out, so sending
        // happens without holding up Reply or Commands.
        std::lock_guard<std::mutex> g(lock);
        commands.push_back(text);
        // The whole command is tried before its first word, so a test can give "getlastrace 1" and
        // "getlastrace 2" different answers and still use a bare word as the general case.
        auto it = replies.find(text);
        if (it == replies.end()) it = replies.find(word);
        if (it == replies.end())
          silent = true;
        else
          answer = it->second;
      }
      // The command was recorded but gets no answer, which lets a test see the client run into its
      // time limit.
      if (silent) continue;
      QNMessage out;
      out.Reset(true);
      out.AddString(answer.c_str());
      out.SetReliable();
      server.Send(&out, m->GetID());
      server.Flush();
    }
  }
  QNServer server;
  // Started in the constructor's body, after all members are built, so Run can use the ones
  // declared below it from its first pass.
  std::thread thread;
  // Atomic because the destructor writes it on the test's thread while Run reads it on its own.
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::map<std::string, std::string> replies;
  std::vector<std::string> commands;
};

// Brings the network library up once before the first test and down after the last. The servers in
// the fixtures are created per test, so they find it ready.
class NetEnv : public ::testing::Environment {
 public:
  void SetUp() override { qnInit(); }
  void TearDown() override { qnExit(); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so it must not be deleted here; the variable exists only to make the call happen.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NetEnv);

// A client configured from ini text.
std::unique_ptr<VStatsClient> Client(const std::string& settings) {
  QInfo info("none.ini", QInfo::QUIET);
  info.ReadText(settings.c_str(), settings.size());
  auto c = std::make_unique<VStatsClient>();
  c->LoadSettings(&info, "statsclient");
  return c;
}

// The extra text goes in just before the closing brace, so it must consist of whole lines that end
// in a newline, such as "  table_time=300\n". The timeout of 2000 ms also bounds the waiting times
// the tests below allow.
std::string HttpSettings(int port, const std::string& extra = "") {
  return "statsclient\n{\n  enable=1\n  host=127.0.0.1\n  port_http=" + std::to_string(port) +
         "\n  timeout=2000\n" + extra + "}\n";
}

class VStatsClientHttp : public ::testing::Test {
 protected:
  void SetUp() override { client = Client(HttpSettings(server.port)); }
  // Gives the target of the latest request, or an empty string when none has come in, so a call
  // that sends nothing fails a comparison instead of reading past the list.
  std::string Last() {
    auto t = server.Targets();
    return t.empty() ? "" : t.back();
  }
  // Declared before client, so it is destroyed after it. The client may still send queued results
  // while it ends, and the server has to be there to take them.
  CannedHttpServer server;
  std::unique_ptr<VStatsClient> client;
};

// A plain command gets the "ext_" prefix and the configured extension, while one that contains a
// slash is used as a path of its own. The question mark is there even when no parameters follow.
TEST_F(VStatsClientHttp, AddressesFollowTheSettingsRules) {
  auto c = Client("statsclient\n{\n enable=1\n host=stats.example\n}\n");
  EXPECT_STREQ(c->GetBaseAddress().cstr(), "http://stats.example:80/zezizevedi");
  qstring a;
  c->MakeAddress("getmaxcid", "", a);
  EXPECT_STREQ(a.cstr(), "http://stats.example:80/zezizevedi/ext_getmaxcid?");
  c->MakeAddress("cgi/run me", "x=1", a);  // a "/" command; blanks as %20
  EXPECT_STREQ(a.cstr(), "http://stats.example:80/zezizevedi/cgi/run%20me?x=1");

  // Together with the next client this shows that the dot before the extension and the slash
  // before the path may be given or left out: "php" and ".asp" both end up with one dot, "stats"
  // and "/s" with one slash.
  c = Client("statsclient\n{\n enable=1\n host=h\n extension=php\n http_path=stats\n port_http=8080\n}\n");
  c->MakeAddress("ping", "", a);
  EXPECT_STREQ(a.cstr(), "http://h:8080/stats/ext_ping.php?");
  c = Client("statsclient\n{\n enable=1\n host=h\n extension=.asp\n http_path=/s\n}\n");
  c->MakeAddress("ping", "", a);
  EXPECT_STREQ(a.cstr(), "http://h:80/s/ext_ping.asp?");
  // An extension of 0 means none, so nothing follows the command's name. Switching to https
  // changes the scheme only: the port remains 80 unless port_http sets it.
  c = Client("statsclient\n{\n enable=1\n host=h\n extension=0\n http_path=\n use_https=1\n}\n");
  c->MakeAddress("ping", "", a);
  EXPECT_STREQ(a.cstr(), "https://h:80/ext_ping?");
}

// A port beyond 16 bits is refused with a warning naming the key; the
// default port stays (80 for HTTP).
TEST(VStatsClientPorts, PortsBeyondSixteenBitsAreRefused) {
  const struct {
    const char* keys;
    // The key the warning must name, or null when the value is in range and no warning may come.
    const char* warned;
    const char* address;
  } cases[] = {{"port_http=8080", nullptr, "http://h:8080/zezizevedi"},
               {"port_http=65536", "statsclient.port_http", "http://h:80/zezizevedi"},
               {"port_http=-1", "statsclient.port_http", "http://h:80/zezizevedi"},
               {"port=65535", nullptr, "http://h:80/zezizevedi"},
               {"port=90000", "statsclient.port", "http://h:80/zezizevedi"}};
  for (const auto& c : cases) {
    // Has to be in place before Client, which loads the settings and so gives the warnings. The
    // rows with "port" expect port 80 in the address because that key does not set the HTTP port.
    ReportCapture reports;
    auto client = Client(std::string("statsclient\n{\n enable=1\n host=h\n ") + c.keys + "\n}\n");
    EXPECT_STREQ(client->GetBaseAddress().cstr(), c.address) << c.keys;
    EXPECT_EQ(reports.Warned("out of range"), c.warned != nullptr) << c.keys;
    if (c.warned) {
      EXPECT_TRUE(reports.Warned(c.warned)) << c.keys;
    }
  }
}

// Each row pairs a call with the exact target it must produce. Blanks are written in two ways: as
// underscores in a customer's names, with the one at the end dropped, but as %20 in a
// competition's name. A start date gets midnight added, with its colons as %3A.
TEST_F(VStatsClientHttp, EveryRequestGoesOutByteForByte) {
  // The outputs are shared by all rows, since only the request is checked here and not what the
  // calls fill in.
  VStatsClient::Customer cust{"12", "Anna Maria ", "van Dijk"}, got;
  VStatsClient::RaceResult r;
  VStatsClient::Table table;
  qstring text, ids[3], names[3];
  struct Row {
    std::function<void()> call;
    const char* target;
  } rows[] = {
      {[&] { client->Ping(); }, "/zezizevedi/ext_ping?"},
      {[&] { client->GetCustomer("7", &got); }, "/zezizevedi/ext_getcustomer?cid=7"},
      {[&] { client->SetCustomer(cust); },
       "/zezizevedi/ext_setcustomer?cid=12&firstname=Anna_Maria&lastname=van_Dijk"},
      {[&] { client->GetMaxCID(); }, "/zezizevedi/ext_getmaxcid?"},
      {[&] { client->GetCompetition("3", text); }, "/zezizevedi/ext_getcompetition?competition_id=3"},
      {[&] { client->SetCompetition("3", "Winter cup"); },
       "/zezizevedi/ext_setcompetition?competition_id=3&name=Winter%20cup"},
      {[&] { client->GetLastRace("7", &r); }, "/zezizevedi/ext_getlastrace?cid=7"},
      {[&] { client->RankDistance("gt", "ringwood", 5000); },
       "/zezizevedi/ext_rankdistance?car=gt&track=ringwood&distance=5000"},
      {[&] { client->RankLapTime("gt", "ringwood", 61000); },
       "/zezizevedi/ext_ranklaptime?car=gt&track=ringwood&laptime=61000"},
      {[&] { client->GetBestLap("3", "7", "gt", "ringwood"); },
       "/zezizevedi/ext_getbestlap?car=gt&track=ringwood&competition_id=3&cid=7"},
      {[&] { client->GetBestLap("gt", "ringwood", &r); }, "/zezizevedi/ext_getbestlap?car=gt&track=ringwood"},
      {[&] { client->GetBestLap("ringwood"); }, "/zezizevedi/ext_getbestlap?track=ringwood"},
      {[&] { client->GetBestDistance("ringwood", &r); }, "/zezizevedi/ext_getbestdistance?track=ringwood"},
      {[&] { client->GetBestDistance("gt", "ringwood", "7", "3", &r); },
       "/zezizevedi/ext_getbestdistance?car=gt&track=ringwood&cid=7&competition_id=3"},
      {[&] { client->GetCompetitions("w*", ids, names, 3); }, "/zezizevedi/ext_getcompetitions?pattern=w%2A"},
      {[&] { client->GetCompCustomers("3", text); }, "/zezizevedi/ext_getcompcustomers?competition_id=3"},
      {[&] { client->GetCompTracks("3", text); }, "/zezizevedi/ext_getcomptracks?competition_id=3"},
      {[&] { client->GetCompResult("3", "7", "ringwood", &r); },
       "/zezizevedi/ext_getcompresult?competition_id=3&cid=7&track=ringwood"},
      {[&] { client->GetBestDistances(10, "3", "gt", "ringwood", "2026-01-02", &table); },
       "/zezizevedi/"
       "ext_getbestdistances?n=10&track=ringwood&competition_id=3&car=gt&start_date=2026-01-02-00%3A00%"
       "3A00.0"},
      {[&] { client->GetBestLaps(5, "3", "", "ringwood", "", &table); },
       "/zezizevedi/ext_getbestlaps?n=5&track=ringwood&competition_id=3"},
  };
  ReportCapture quiet;  // the 404 replies are errors
  for (const Row& row : rows) {
    // Forgets the earlier targets, so a call that sends nothing cannot pass on the request of the
    // row before it.
    server.Clear();
    row.call();
    EXPECT_EQ(Last(), row.target);
  }
}

// Characters with a meaning in a query are percent-encoded inside values. The cid "1&admin=1" goes
// out as 1%26admin%3D1, so the server reads one cid and no parameter named admin. In names, blanks
// still become underscores, as in Tom_%26_Jerry.
TEST_F(VStatsClientHttp, QueryValuesCannotAddOrChangeParameters) {
  ReportCapture quiet;
  VStatsClient::Customer cust{"1&admin=1", "Tom & Jerry=#1", "O'Neil/50%"};
  client->SetCustomer(cust);
  EXPECT_EQ(Last(),
            "/zezizevedi/"
            "ext_setcustomer?cid=1%26admin%3D1&firstname=Tom_%26_Jerry%3D%231&lastname=O%27Neil%2F50%25");
}

TEST_F(VStatsClientHttp, ResultsComeFromTheXmlReplies) {
  server.Reply("/zezizevedi/ext_getcustomer",
               "<customer><firstname>Anna_Maria  </firstname><lastname>Berg  </lastname></customer>");
  // This reply is a bare number, not XML, and GetMaxCID has to read it as such.
  server.Reply("/zezizevedi/ext_getmaxcid", "4711");
  server.Reply(
      "/zezizevedi/ext_getlastrace",
      "<lastrace><car>gt</car><track>ringwood</track><distance>5200</distance><time_driven>90000</"
      "time_driven>"
      "<competition_id>3</competition_id><penalty>20</penalty><laps>4</laps><level>2</level><heat>1</heat>"
      "</lastrace>");
  server.Reply("/zezizevedi/ext_rankdistance", "<rank>3</rank>");
  server.Reply("/zezizevedi/ext_getbestlap", "<bestlap><cid>9</cid><laptime>61234</laptime></bestlap>");
  server.Reply("/zezizevedi/ext_getcompetitions",
               "<competitions><competition0><id>3</id><name>Winter</name></competition0>"
               "<competition1><id>4</id><name>Summer</name></competition1></competitions>");
  VStatsClient::Customer c;
  client->GetCustomer("7", &c);
  // The underscore is turned back into a blank and the padding at the end is cut, the reverse of
  // what SetCustomer does to names.
  EXPECT_STREQ(c.firstName.cstr(), "Anna Maria");
  EXPECT_STREQ(c.lastName.cstr(), "Berg");
  // The reply holds no cid; this one comes from the request's own argument.
  EXPECT_STREQ(c.cid.cstr(), "7");
  EXPECT_EQ(client->GetMaxCID(), 4711);
  VStatsClient::RaceResult r;
  // A leftover value that the reply does not mention. It must be gone after the call, which shows
  // that the result is reset before it is filled.
  r.bestLap = 5;
  client->GetLastRace("7", &r);
  EXPECT_STREQ(r.car.cstr(), "gt");
  EXPECT_STREQ(r.track.cstr(), "ringwood");
  EXPECT_EQ(r.distance, 5200);
  EXPECT_EQ(r.timeDriven, 90000);
  EXPECT_STREQ(r.competitionId.cstr(), "3");
  EXPECT_EQ(r.penalty, 20);
  EXPECT_EQ(r.laps, 4);
  EXPECT_EQ(r.level, 2);
  EXPECT_EQ(r.heat, 1);
  EXPECT_EQ(r.bestLap, 0);  // cleared first
  EXPECT_EQ(client->RankDistance("gt", "ringwood", 1), 3);
  // Two overloads read the same reply: this one returns the lap time, the next call fills a
  // RaceResult and is checked by its cid.
  EXPECT_EQ(client->GetBestLap("gt", "ringwood"), 61234);
  client->GetBestLap("gt", "ringwood", &r);
  EXPECT_STREQ(r.cid.cstr(), "9");
  qstring ids[3], names[3];
  // The limit of 2 matches the two competitions in the reply; the return value is the number of
  // pairs filled in.
  EXPECT_EQ(client->GetCompetitions("*", ids, names, 2), 2);
  EXPECT_STREQ(ids[1].cstr(), "4");
  EXPECT_STREQ(names[0].cstr(), "Winter");
}

TEST_F(VStatsClientHttp, BestLapTablesStopAtFiftyEntries) {
  std::string xml = "<bestlaps>";
  // Entry i has cid 100 + i and lap time 60000 + i, so an entry can be checked by its index: entry
  // 49 must have cid 149.
  for (int i = 0; i < 80; i++)
    xml += "<bestlap" + std::to_string(i) + "><cid>" + std::to_string(100 + i) +
           "</cid><customer><firstname>F</firstname><lastname>L" + std::to_string(i) +
           "</lastname></customer><laptime>" + std::to_string(60000 + i) +
           "</laptime><racedatetime>20260102 12:30:00</racedatetime><level>1</level><car>gt</car></bestlap" +
           std::to_string(i) + ">";
  xml += "</bestlaps>";
  server.Reply("/zezizevedi/ext_getbestlaps", xml);
  VStatsClient::Table table;
  ReportCapture reports;
  client->GetBestLaps(80, "3", "gt", "ringwood", "", &table);
  EXPECT_TRUE(reports.Warned("VStatsClient:GetBestLaps(); n too large (80)"));
  // The request is limited as well as the reading: 80 was asked for, but the server is asked for
  // 50.
  EXPECT_NE(Last().find("?n=50&"), std::string::npos);
  // The canned reply holds 80 entries whatever n says, so a count of 50 shows that reading stops
  // at the table's size even if a server sends more.
  EXPECT_EQ(table.count, 50);
  EXPECT_EQ(table.entry[49].cid, 149);
  // The name is made of first and last name with a blank between them, and the combined date and
  // time below is split at its blank.
  EXPECT_STREQ(table.entry[3].name.cstr(), "F L3");
  EXPECT_EQ(table.entry[3].lapTime, 60003);
  EXPECT_STREQ(table.entry[3].raceDate.cstr(), "20260102");
  EXPECT_STREQ(table.entry[3].raceTime.cstr(), "12:30:00");
  EXPECT_STREQ(table.entry[3].car.cstr(), "gt");
}

TEST_F(VStatsClientHttp, CompetitionTableSortsColumnsAndTotals) {
  // The lists of customers and tracks come as one element each, with the ids separated by blanks.
  server.Reply("/zezizevedi/ext_getcompcustomers", "<cids><cid>1 2 3</cid></cids>");
  server.Reply("/zezizevedi/ext_getcomptracks", "<tracks><track>a b</track></tracks>");
  // Distance cid * 100, plus 1000 on b for cid 1; best lap 60000 - cid *
  // 1000, none for cid 2.
  for (int cid = 1; cid <= 3; cid++)
    for (const char* t : {"a", "b"}) {
      // Gives cid 1 the distances 100 on a and 1100 on b, cid 2 twice 200 and cid 3 twice 300. The
      // totals are 1200, 400 and 600, so the order differs between track a, track b and the rows.
      int dist = cid * 100 + (cid == 1 && t[0] == 'b' ? 1000 : 0);
      int lap = cid == 2 ? 0 : 60000 - cid * 1000;
      server.Reply(
          "/zezizevedi/ext_getcompresult?competition_id=9&cid=" + std::to_string(cid) + "&track=" + t,
          "<competitionresult><car>gt</car><track>" + std::string(t) + "</track><distance>" +
              std::to_string(dist) + "</distance><time_driven>10</time_driven><penalty>1</penalty><laptime>" +
              std::to_string(lap) + "</laptime></competitionresult>");
    }
  auto t = std::make_unique<VStatsClient::CompetitionTable>();
  ASSERT_TRUE(client->GetCompetitionTable("9", t.get(), 0, 0));
  // One request for the customers, one for the tracks, then one for each of the 3 x 2 pairs of
  // customer and track.
  EXPECT_EQ(server.Targets().size(), 2u + 6u);
  EXPECT_EQ(t->customers, 3);
  EXPECT_EQ(t->tracks, 2);
  EXPECT_STREQ(t->track[1].cstr(), "b");
  // Distance mode: columns by distance, longest first; rows by total.
  EXPECT_STREQ(t->cell[0][0].cid.cstr(), "3");
  // The first index of cell is the track, the second the place on it. On b cid 1 leads with 1100,
  // on a cid 3 leads with 300.
  EXPECT_STREQ(t->cell[1][0].cid.cstr(), "1");
  EXPECT_STREQ(t->row[0].cid.cstr(), "1");
  // The row adds up both tracks: distance 100 + 1100, time 10 + 10 and penalty 1 + 1. The best lap
  // is not a sum but the shortest one, here 59000 on both.
  EXPECT_EQ(t->row[0].totalDistance, 1200);
  EXPECT_EQ(t->row[0].totalTimeDriven, 20);
  EXPECT_EQ(t->row[0].totalPenalty, 2);
  EXPECT_EQ(t->row[0].bestLap, 59000);
  EXPECT_STREQ(t->row[1].cid.cstr(), "3");
  // Lap mode: shortest first, no lap last.
  ASSERT_TRUE(client->GetCompetitionTable("9", t.get(), 2, 3));
  // By lap time cid 3 has 57000 and cid 1 has 59000. The 0 of cid 2 means no lap and must not be
  // sorted as the shortest.
  EXPECT_STREQ(t->cell[0][0].cid.cstr(), "3");
  EXPECT_STREQ(t->cell[0][1].cid.cstr(), "1");
  EXPECT_STREQ(t->cell[0][2].cid.cstr(), "2");
  EXPECT_STREQ(t->row[0].cid.cstr(), "1");                        // rows keep their order
  EXPECT_FALSE(client->GetCompetitionTable("9", t.get(), 0, 2));  // more customers than allowed
  // A server that stops answering ends the table at the first failure.
  server.Clear();
  // Each result request for this competition fails with status 500, while both lists still arrive.
  server.Reply("/zezizevedi/ext_getcompresult?competition_id=7", "x", 500);
  server.Reply("/zezizevedi/ext_getcompcustomers?competition_id=7", "<cids><cid>1 2 3</cid></cids>");
  server.Reply("/zezizevedi/ext_getcomptracks?competition_id=7", "<tracks><track>a b</track></tracks>");
  ReportCapture quiet;
  EXPECT_FALSE(client->GetCompetitionTable("7", t.get(), 0, 0));
  // The two lists and the first result; the other five results are not asked for after that
  // failure.
  EXPECT_EQ(server.Targets().size(), 3u);
}

// The largest table (250 customers by 10 tracks: 2,502 requests) from a
// server that takes 5 ms a request (12.5 s in all) stops at its time,
// reported, instead of keeping the caller for every request.
TEST(VStatsClientTable, ALargeCompetitionStopsAtItsTime) {
  CannedHttpServer server;
  server.SetDelay(5);
  std::string cids;
  // 260 customers here and 11 tracks below each go over the table's limits of 250 and 10, so both
  // warnings can be checked in the same run.
  for (int i = 1; i <= 260; i++) cids += (i > 1 ? " " : "") + std::to_string(i);
  server.Reply("/zezizevedi/ext_getcompcustomers", "<cids><cid>" + cids + "</cid></cids>");
  server.Reply("/zezizevedi/ext_getcomptracks", "<tracks><track>a b c d e f g h i j k</track></tracks>");
  server.Reply(
      "/zezizevedi/ext_getcompresult",
      "<competitionresult><car>gt</car><distance>100</distance><laptime>60000</laptime></competitionresult>");
  auto client = Client(HttpSettings(server.port, "  table_time=300\n"));
  auto t = std::make_unique<VStatsClient::CompetitionTable>();
  ReportCapture rc;
  const auto start = Clock::now();
  EXPECT_FALSE(client->GetCompetitionTable("9", t.get(), 0, 0));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // A request already under way may still use its own timeout of 2000 ms after the table's 300 ms
  // have run out, hence the sum.
  EXPECT_LT(ms, 300 + 2000) << "at most the table's time and one request's";
  EXPECT_TRUE(rc.Warned("too many customers in competition 9"));
  EXPECT_TRUE(rc.Warned("too many tracks in competition 9"));
  EXPECT_TRUE(rc.Warned("VStatsClient: competition 9 took more than 300 ms; stopped after")) << rc.All();
  // At 5 ms a request, even the full 2300 ms allow no more than 460 requests one after another,
  // far from the 2,502 of a whole table.
  EXPECT_LT(server.Targets().size(), 500u);
}

TEST_F(VStatsClientHttp, FailuresLeaveEmptyResultsAndDisabledClientsSendNothing) {
  // The text that comes with a failed status must not be used: GetMaxCID gives 0 and GetReply is
  // empty.
  server.Reply("/zezizevedi/ext_getmaxcid", "oops", 500);
  server.Reply("/zezizevedi/ext_ranklaptime", "silent");
  {
    ReportCapture reports;
    EXPECT_EQ(client->GetMaxCID(), 0);
    EXPECT_TRUE(reports.Erred("VStatsClient:SendHTTP(http://127.0.0.1:"));
    EXPECT_STREQ(client->GetReply().cstr(), "");
    auto start = Clock::now();
    // A failed ranking is -1, unlike the 0 that GetMaxCID gives.
    EXPECT_EQ(client->RankLapTime("gt", "x", 1), -1);  // time limit, empty reply
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    EXPECT_FALSE(client->CheckServer());  // 404
    EXPECT_EQ(client->GetFlags() & VStatsClient::REACHABLE, 0u);
  }
  server.Reply("/zezizevedi/ext_ping", "pong");
  // The same client finds the server once it answers, so the failures above do not shut it off for
  // good, and the flag follows the latest check.
  EXPECT_TRUE(client->CheckServer());
  EXPECT_NE(client->GetFlags() & VStatsClient::REACHABLE, 0u);

  // Empties the list of requests, so the last check of this test shows what the disabled client
  // alone has sent.
  server.Clear();
  auto off = Client("statsclient\n{\n enable=0\n host=127.0.0.1\n port_http=" + std::to_string(server.port) +
                    "\n}\n");
  EXPECT_EQ(off->GetMaxCID(), 0);
  VStatsClient::RaceResult r;
  // A disabled client returns before touching its output. An enabled one resets the result first,
  // so "keep" would be lost there.
  r.car = "keep";
  off->GetLastRace("1", &r);
  off->AddRaceResult(r);
  off->Update();
  EXPECT_STREQ(r.car.cstr(), "keep");
  EXPECT_EQ(off->GetQueued(), 0);
  EXPECT_TRUE(server.Targets().empty());
}

TEST_F(VStatsClientHttp, RaceResultsAreQueuedAndSentOutsideTheCaller) {
  server.Reply("/zezizevedi/ext_addraceresult", "ok");
  VStatsClient::RaceResult r;
  r.cid = "7";
  r.car = "gt";
  r.track = "ring wood";
  r.competitionId = "3";
  r.distance = 5000;
  r.bestLap = 61000;
  r.timeDriven = 90000;
  r.penalty = 2;
  r.laps = 4;
  r.heat = 1;
  r.level = 2;
  r.logFile = "data/dump/log 1.vtd";
  // This only puts the result in the queue; the sending is driven by the Update calls below.
  client->AddRaceResult(r);
  EXPECT_EQ(client->GetQueued(), 1);
  EXPECT_TRUE(server.Targets().empty());  // nothing sent by the call itself
  // Bounds the wait, so a result that never leaves the queue fails the next check instead of
  // hanging the test.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (client->GetQueued() > 0 && Clock::now() < deadline) {
    client->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(client->GetQueued(), 0);
  // The blank in the track and the slashes in the log file are encoded. The ghost file was not
  // set, yet its parameter is still part of the request.
  EXPECT_EQ(
      Last(),
      "/zezizevedi/"
      "ext_addraceresult?cid=7&car=gt&track=ring%20wood&competition_id=3&distance=5000&bestlap=61000"
      "&time_driven=90000&penalty=2&laps=4&heat=1&level=2&ghostfile=&logfile=data%2Fdump%2Flog%201.vtd");
  // What is still queued goes out when the client ends.
  client->AddRaceResult(r);
  // Destroying the client has to finish the sending before it returns, because the count is
  // checked right after: one request from before and one from here.
  client.reset();
  EXPECT_EQ(server.Targets().size(), 2u);
}

// A car's result reaches the client through the cars' result sink, field by
// field: the request the client sends is the car result's own query.
TEST_F(VStatsClientHttp, CarResultsGoOutAsTheCarsOwnQuery) {
  server.Reply("/zezizevedi/ext_addraceresult", "ok");
  // The text fields contain an ampersand, an equals sign, a percent sign and a blank, so the
  // comparison at the end also covers the encoding.
  VCarResult c;
  c.cid = "12";
  c.car = "sample";
  c.track = "ring&wood";
  c.competitionId = "c=1";
  c.distance = 4321;
  c.bestLap = 70500;
  c.timeDriven = 123456;
  c.laps = 3;
  c.penalty = 5;
  c.heat = 2;
  c.level = 1;
  c.logFile = "log 100%.vtd";
  c.ghostFile = "g";
  const VStatsClient::RaceResult r = VStatsClient::FromCarResult(c);
  EXPECT_EQ(r.track, c.track);
  EXPECT_EQ(r.bestLap, 70500);
  EXPECT_EQ(r.ghostFile, c.ghostFile);
  VStatsClient::CarResultSink(client.get(), c);
  VStatsClient::CarResultSink(nullptr, c);  // no client: nothing
  // One result although the sink was called twice: the call with a null client is ignored.
  ASSERT_EQ(client->GetQueued(), 1);
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (client->GetQueued() > 0 && Clock::now() < deadline) {
    client->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The expected text comes from the car result itself, so a field added or encoded differently on
  // just one of the two sides makes this test fail.
  qstring query;
  c.MakeQuery(&query);
  EXPECT_EQ(Last(), std::string("/zezizevedi/ext_addraceresult?") + query.cstr());
}

// The manager builds the client from its "statsclient" settings, and a
// finished race's result (what the race end asks each car for) reaches a
// statistics server on 127.0.0.1 from the frame, not from the caller.
TEST(VStatsClientManager, AFinishedRacesResultReachesTheServer) {
  CannedHttpServer server;
  server.Reply("/zezizevedi/ext_addraceresult", "ok");
  testkit::TempDir dir(true);
  // The cid and competition from the race section have to turn up in the car's request, which is
  // checked as cid=12 and competition_id=5 below.
  testkit::WriteFile("vorta.ini", HttpSettings(server.port) + "race\n{\n  cid=12\n  competition_id=5\n}\n");
  // Must come before the manager is created; the second half of this test shows that without a
  // maker no client is built.
  InstallStatsClient();
  {
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    VStatsClient* client = GetManagerStatsClient(&manager);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsEnabled());
    EXPECT_EQ(std::string(client->GetBaseAddress().cstr()),
              "http://127.0.0.1:" + std::to_string(server.port) + "/zezizevedi");
    auto* car = new VCar("sample", 0);
    ASSERT_TRUE(manager.GetScene()->AddCar(car));
    car->OutRaceResult();
    // OutRaceResult alone queues the result. It takes manager.Update in the loop below to send it.
    EXPECT_EQ(client->GetQueued(), 1);
    EXPECT_TRUE(server.Targets().empty()) << "sent from the frame, not from the race end";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((client->GetQueued() > 0 || server.Targets().empty()) && Clock::now() < deadline) manager.Update();
    const auto targets = server.Targets();
    ASSERT_EQ(targets.size(), 1u);
    // With a start position of 0, rfind matches only at the beginning, so this checks the prefix
    // and leaves the remaining parameters open.
    EXPECT_EQ(targets[0].rfind("/zezizevedi/ext_addraceresult?cid=12&car=sample&track=&competition_id=5", 0),
              0u)
        << targets[0];
  }
  // The maker belongs to the class and not to one manager, so it would otherwise still be set for
  // the manager below and for later tests.
  VManager::SetStatsClientMaker(nullptr);
  {
    // Without the maker the slot stays empty.
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    EXPECT_EQ(GetManagerStatsClient(&manager), nullptr);
    EXPECT_TRUE(manager.GetSlot(VManager::SLOT_STATS_CLIENT).IsEmpty());
  }
}

TEST(VStatsClientCredentials, NeverLoggedNeverSentOverPlainHttp) {
  CannedHttpServer server;
  server.Reply("/zezizevedi/ext_ping", "pong");
  // Set up before either client exists, so it also holds what is reported while the settings are
  // loaded, where the credentials are first read.
  ReportCapture reports;
  // Plain HTTP with credentials: refused, said so, and nothing sent.
  auto plain = Client("statsclient\n{\n enable=1\n host=admin:hunter2@127.0.0.1\n port_http=" +
                      std::to_string(server.port) + "\n}\n");
  EXPECT_TRUE(reports.Erred("sent over https only"));
  EXPECT_STREQ(plain->GetBaseAddress().cstr(),
               ("http://127.0.0.1:" + std::to_string(server.port) + "/zezizevedi").c_str());
  // The check fails without opening a request, as the server's empty list of targets confirms.
  EXPECT_FALSE(plain->CheckServer());
  EXPECT_TRUE(server.Targets().empty());
  // https with credentials: the address carries none (the TLS handshake
  // with this plain server fails, which is the point: no clear text).
  auto secure = Client("statsclient\n{\n enable=1\n host=admin:hunter2@127.0.0.1\n use_https=1\n port_http=" +
                       std::to_string(server.port) + "\n}\n");
  EXPECT_FALSE(secure->CheckServer());
  for (const std::string& head : server.Heads()) EXPECT_EQ(head.find("Authorization"), std::string::npos);
  // The password is looked for in every kind of report, since the address could be written out by
  // an error as well as by a debug line.
  for (const std::string& t : reports.Errors()) EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
  for (const std::string& t : reports.Warnings()) EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
  for (const std::string& t : reports.Debug()) EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
  for (const std::string& t : reports.Messages()) EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
  for (const std::string& t : reports.Messages()) EXPECT_EQ(t.find("admin:"), std::string::npos) << t;
}

class VStatsClientText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 means the server found no port to bind. A fatal failure in SetUp makes GoogleTest
    // skip the test's body, so no test runs without a client.
    ASSERT_NE(server.port, 0);
    client = Client("statsclient\n{\n  enable=1\n  use_http=0\n  host=127.0.0.1\n  port=" +
                    std::to_string(server.port) + "\n  timeout=1500\n}\n");
  }
  CannedTextServer server;
  std::unique_ptr<VStatsClient> client;
};

TEST_F(VStatsClientText, CommandsAndTheirResults) {
  // Replies in this protocol are fields separated by blanks, so the underscore keeps both first
  // names in one field. No second field follows, which leaves the last name empty.
  server.Reply("getcustomer", "Anna_Maria ");
  // The fields are car, track, distance, time driven, competition, penalty, best lap, laps, level
  // and heat, in this order.
  server.Reply("getlastrace", "gt ringwood 5200 90000 3 20 61000 4 2 1");
  // Given as a whole command because the star matters: GetBestLap with a track alone sends it in
  // place of the car.
  server.Reply("getbestlap * ringwood", "60000");
  server.Reply("getcompetitions", "3 4 9 Winter Summer Autumn");
  server.Reply("setcustomer", "OK");
  server.Reply("race", "OK");
  VStatsClient::Customer c;
  client->GetCustomer("7", &c);
  EXPECT_STREQ(c.firstName.cstr(), "Anna Maria");
  EXPECT_STREQ(c.lastName.cstr(), "");
  VStatsClient::RaceResult r;
  client->GetLastRace("7", &r);
  EXPECT_STREQ(r.car.cstr(), "gt");
  EXPECT_EQ(r.distance, 5200);
  EXPECT_EQ(r.bestLap, 61000);
  EXPECT_EQ(r.laps, 4);
  EXPECT_EQ(r.level, 2);
  EXPECT_EQ(r.heat, 1);
  EXPECT_EQ(client->GetBestLap("ringwood"), 60000);
  qstring ids[2], names[2];
  EXPECT_EQ(client->GetCompetitions("*", ids, names, 2), 2);
  EXPECT_STREQ(ids[1].cstr(), "4");
  EXPECT_STREQ(names[0].cstr(), "9");  // m = 2 pairs: names are fields 2 and 3
  client->SetCustomer({"7", "Anna Maria", "van Dijk"});
  client->AddRaceResult(r);
  // The race result is only queued by the line above. Without this wait of up to 5000 ms its
  // command could be absent from the list read next.
  client->Flush(5000);
  std::vector<std::string> cmds = server.Commands();
  ASSERT_EQ(cmds.size(), 6u);
  EXPECT_EQ(cmds[0], "getcustomer 7");
  EXPECT_EQ(cmds[1], "getlastrace 7");
  EXPECT_EQ(cmds[2], "getbestlap * ringwood");
  EXPECT_EQ(cmds[3], "getcompetitions *");
  EXPECT_EQ(cmds[4], "setcustomer 7 Anna_Maria van_Dijk");
  // The order differs from that of the getlastrace reply: competition comes before distance and
  // best lap before time driven, and level and heat are left out. The 7 is the cid asked for in
  // GetLastRace, as the reply had none.
  EXPECT_EQ(cmds[5], "race 7 gt ringwood 3 5200 61000 90000 20 4");  // once
}

TEST_F(VStatsClientText, FailAndShortRepliesAndASilentServer) {
  server.Reply("getlastrace 1", "FAIL");
  server.Reply("getlastrace 2", "gt ringwood 5");
  VStatsClient::RaceResult r;
  client->GetLastRace("1", &r);
  EXPECT_STREQ(r.car.cstr(), "");
  ReportCapture reports;
  client->GetLastRace("2", &r);
  // Only 3 of the 8 required fields are present. Level and heat come ninth and tenth, so they do
  // not count towards this minimum.
  EXPECT_TRUE(reports.Warned("VStatsClient:GetLastRace(); response has less than 8 fields (gt ringwood 5)"));
  // A reply that is too short is dropped as a whole: its first field "gt" does not reach the
  // result.
  EXPECT_STREQ(r.car.cstr(), "");
  // Returns 0 once the fixture's timeout of 1500 ms has passed.
  EXPECT_EQ(client->GetMaxCID(), 0);  // no reply configured: the server stays silent
  EXPECT_TRUE(reports.Warned("No reply from server."));
}

// The time FakeNow reports. Tests set it by hand, so the ramp can be checked at exact moments
// without waiting.
uint32_t g_now = 0;
uint32_t FakeNow() {
  return g_now;
}

TEST(VTimedRamp, RisesAfterItsDelayAndFinishesAtTheTarget) {
  VTimedRamp::SetClock(FakeNow);
  g_now = 1000;
  VTimedRamp ramp(5);
  EXPECT_TRUE(ramp.IsDone());
  EXPECT_FLOAT_EQ(ramp.GetValue(), 5);
  // Target 10, rising for 200 ms after a delay of 100 ms. Started at 1000, the ramp rises from
  // 1100 to 1300.
  ramp.Start(10, 200, 100);
  EXPECT_FALSE(ramp.IsDone());
  g_now = 1050;
  // During the delay the value is already 0, not the 5 from the constructor: Start makes the ramp
  // begin from zero.
  EXPECT_FLOAT_EQ(ramp.GetValue(), 0);
  g_now = 1200;
  // Halfway through the rise: (1200 - 1100) / 200 * 10 = 5.
  EXPECT_FLOAT_EQ(ramp.GetValue(), 5);
  g_now = 1300;
  EXPECT_FLOAT_EQ(ramp.GetValue(), 10);
  // The target is reached at 1300, but the ramp counts as done only after that moment, from 1301
  // on.
  EXPECT_FALSE(ramp.IsDone());
  g_now = 1301;
  EXPECT_FLOAT_EQ(ramp.GetValue(), 10);
  EXPECT_TRUE(ramp.IsDone());
  // The clock is shared by all ramps, so it must not be left on FakeNow, whose time stands still.
  VTimedRamp::SetClock(nullptr);
}

}  // namespace
