// VStatsClient: the client of the statistics server, which keeps customers
// (drivers), competitions and race results. A request is an HTTP GET whose
// reply is an XML document (the default) or a one-line text command sent as
// an ENet message whose reply is a line of blank-separated fields.
//
// Requests wait for their reply, each for at most the time limit
// ("<prefix>.timeout", 3000 ms, on the wall clock whatever clock the
// program's timers run on). Race results are not sent at once: they are
// queued and go out from Update, which the host calls between frames and
// which never waits for the server (over HTTP on the request's worker
// thread; a text command on a connection of its own that each Update
// polls); a result that fails is reported once and dropped. The queue is
// flushed, within the time limit, when the client is destroyed.
//
// Query values are percent-escaped, so a name holding '&', '=' or '#' cannot
// add or change a parameter. A host setting may carry "user:password@": the
// credentials are taken out of the address, never reported, and sent only
// over https ("<prefix>.use_https"), where the server's certificate is
// checked; with plain HTTP such a client refuses its HTTP requests.
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QInfo;
class QNClient;
class QNHTTPRequest;
class QXml;
class VCarResult;

class VStatsClient {
 public:
  enum Flags : uint32_t { ENABLED = 0x1, REACHABLE = 0x2, USE_HTTP = 0x4 };
  static constexpr int MAX_TABLE = 50;
  static constexpr int MAX_COMP_CUSTOMERS = 250;
  static constexpr int MAX_COMP_TRACKS = 10;
  static constexpr int MAX_REPLY = 10239;
  static constexpr int DEFAULT_TIMEOUT_MS = 3000;
  static constexpr int DEFAULT_TABLE_MS = 5000;
  // Race results waiting to be sent; more are refused (reported).
  static constexpr int MAX_QUEUE = 100;
  static constexpr int DEFAULT_HTTP_PORT = 80;

  // One car's result of a session (texts and whole numbers: ms, metres).
  struct RaceResult {
    qstring cid, car, track, competitionId;
    int distance = 0, bestLap = 0, timeDriven = 0, laps = 0, penalty = 0;
    int heat = 0, level = 0;
    qstring logFile, ghostFile;
    void Clear() { *this = RaceResult(); }
  };
  struct Customer {
    qstring cid, firstName, lastName;
  };
  // A row of a best-distance or best-lap table.
  struct TableEntry {
    int cid = 0;
    qstring name;
    int distance = 0, lapTime = 0, timeDriven = 0;
    qstring raceDate, raceTime;
    int level = 0;
    qstring car;
  };
  struct Table {
    int count = 0;
    TableEntry entry[MAX_TABLE];
    void Clear() { *this = Table(); }
  };
  // A competition: customers by tracks. Each track's column of cells is
  // sorted on its own (cells keep their customer id); the customer rows,
  // with their totals, are sorted apart from the columns.
  struct CompetitionRow {
    qstring cid;
    int totalDistance = 0, totalTimeDriven = 0, totalPenalty = 0;
    int bestLap = 0;  // smallest positive best lap, 0 for none
  };
  struct CompetitionTable {
    int customers = 0, tracks = 0;
    qstring track[MAX_COMP_TRACKS];
    RaceResult cell[MAX_COMP_TRACKS][MAX_COMP_CUSTOMERS];
    CompetitionRow row[MAX_COMP_CUSTOMERS];
    void Clear();
  };

  VStatsClient();
  ~VStatsClient();
  VStatsClient(const VStatsClient&) = delete;
  VStatsClient& operator=(const VStatsClient&) = delete;

  // --- Transport
  void LoadSettings(QInfo* info, const char* prefix);
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  uint32_t GetFlags() const { return flags; }
  // "http://host:port/path" (https with use_https), without credentials.
  const qstring& GetBaseAddress() const { return baseAddress; }
  const qstring& GetReply() const { return reply; }
  // The address a command goes to (what SendHTTP requests).
  void MakeAddress(const char* command, const char* query, qstring& out) const;
  bool SendHTTP(const char* command, const char* query);
  bool Send(const char* text);
  void Ping();
  bool CheckServer();

  // --- Requests
  void GetCustomer(const char* cid, Customer* customer);
  void SetCustomer(const Customer& customer);
  int GetMaxCID();
  void GetCompetition(const char* id, qstring& name);
  void SetCompetition(const char* id, const char* name);
  // Queued; sent by Update.
  void AddRaceResult(const RaceResult& result);
  // A car's result (VCar::OutRaceResult) field by field as a race result,
  // and queued as one; CarResultSink is the cars' result sink (VCarLinks)
  // with the client as its user value.
  static RaceResult FromCarResult(const VCarResult& result);
  void AddCarResult(const VCarResult& result) { AddRaceResult(FromCarResult(result)); }
  static void CarResultSink(void* client, const VCarResult& result);
  void GetLastRace(const char* cid, RaceResult* result);
  int RankDistance(const char* car, const char* track, int distance);
  int RankLapTime(const char* car, const char* track, int lapTime);
  int GetBestLap(const char* competitionId, const char* cid, const char* car, const char* track);
  void GetBestLap(const char* car, const char* track, RaceResult* result);
  int GetBestLap(const char* car, const char* track);
  int GetBestLap(const char* track);
  void GetBestDistance(const char* car, const char* track, RaceResult* result);
  void GetBestDistance(const char* track, RaceResult* result);
  void GetBestDistance(const char* car, const char* track, const char* cid, const char* competitionId,
                       RaceResult* result);
  int GetCompetitions(const char* pattern, qstring* ids, qstring* names, int count);
  void GetCompCustomers(const char* id, qstring& text);
  void GetCompTracks(const char* id, qstring& text);
  void GetCompResult(const char* competitionId, const char* cid, const char* track, RaceResult* result);
  void GetBestDistances(int n, const char* competitionId, const char* car, const char* track,
                        const char* startDate, Table* table);
  void GetBestLaps(int n, const char* competitionId, const char* car, const char* track,
                   const char* startDate, Table* table);
  // mode 2 sorts by best lap, others by distance. False when the customers
  // are more than maxCustomers (> 0), a request failed on the way, or the
  // table took longer than its time ("<prefix>.table_time", 5000 ms;
  // reported): a whole table is up to 2,502 requests, and the caller is
  // not kept waiting for all of them.
  bool GetCompetitionTable(const char* id, CompetitionTable* table, int mode, int maxCustomers);

  // --- Queue of race results
  // Sends what is queued, one request at a time (HTTP without waiting).
  void Update();
  // Sends everything queued, waiting at most budgetMs in all.
  void Flush(int budgetMs);
  int GetQueued() const { return int(queue.size()); }

  // Replaces the network (tests, fuzzing): called with the HTTP address or
  // the text command, it fills the reply and answers whether one came.
  using Transport = std::function<bool(bool http, const char* request, qstring& reply)>;
  void SetTransport(Transport t) { transport = std::move(t); }

  // Percent-escapes a query value: letters, digits and "-_.~" stay.
  static void EscapeValue(const char* value, qstring& out);

 private:
  using Params = std::vector<std::pair<const char*, qstring>>;
  // Builds the query ("cid=..&car=..") and the text command ("word v1 v2").
  static void MakeQuery(const Params& params, qstring& out);
  static void MakeText(const char* word, const Params& params, qstring& out);
  // Runs one request in the configured way; false when disabled or failed.
  bool Request(const char* command, const Params& params, const char* textWord = nullptr);
  bool ParseXml(QXml& xml);
  qstring XmlText(QXml& xml, const char* path);
  int XmlInt(QXml& xml, const char* path);
  void ReadBestDistance(QXml* xml, RaceResult* result);
  bool ReadTable(bool laps, int n, const char* competitionId, const char* car, const char* track,
                 const char* startDate, Table* table);
  bool SendQueued(const qstring& item, bool wait);
  // The queue's text command: started on its own connection (false: it
  // failed at once, reported), then polled until it is answered or its
  // time is up (true: done, a failure reported).
  bool StartQueuedText(const qstring& item);
  bool PollQueuedText();
  void EndQueuedText();

  uint32_t flags = 0;
  qstring host;
  int port = 0;
  int httpPort = DEFAULT_HTTP_PORT;
  qstring baseAddress, extension, httpPath;
  [[maybe_unused]] int reserved = 0;
  qstring reply;
  int timeoutMs = DEFAULT_TIMEOUT_MS;
  int tableMs = DEFAULT_TABLE_MS;
  qstring user, password;  // from the host setting; never reported
  bool https = false;
  bool lastFailed = false;  // the last request got no usable answer
  std::unique_ptr<QNHTTPRequest> http;
  std::unique_ptr<QNHTTPRequest> background;  // the queue's requests
  // Queued race results: the HTTP query or the text command.
  std::deque<qstring> queue;
  bool sending = false;
  // The text command in flight: its connection, the monotonic time (ms)
  // of its connect and then of its send, and whether it went out.
  std::unique_ptr<QNClient> textClient;
  uint64_t textSince = 0;
  bool textSent = false;
  Transport transport;
};

class VManager;
// Hands the engine manager the statistics client's maker: VManager::Create
// builds the client from the main tree's "statsclient" keys, each frame
// sends what it queued, every car's race result (VCar::OutRaceResult) goes
// through it, and the tear-down flushes and deletes it. A program calls it
// once before VManager::Create.
void InstallStatsClient();
// The manager's client, or null (none, or not made by the maker above).
VStatsClient* GetManagerStatsClient(VManager* manager);
