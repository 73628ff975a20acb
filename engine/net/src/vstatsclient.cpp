/*
 * Talks to a race statistics server, either through HTTP requests answered mostly in XML or
 * through blank-separated text commands over a QNClient connection; USE_HTTP in flags picks the
 * way. LoadSettings has to run first, since a client that is not enabled sends nothing. Queries go
 * through Request, block until an answer or the time limit, and leave their outcome in the shared
 * members reply and lastFailed, which the next query overwrites. Race results take another path:
 * AddRaceResult queues them as finished messages, and repeated calls of Update send them one at a
 * time without blocking. Flush drives that queue within a time budget, and the destructor uses it
 * for whatever still waits.
 */
#include <engine/net/vstatsclient.h>
#include <engine/vehicle/vcarresult.h>
#include <platform/os_clock.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qsplit.h>
#include <tessel/qxml.h>
#include <wirra/qnclient.h>
#include <wirra/qnhttprequest.h>
#include <wirra/qnmessage.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds a settings key such as "stats.port" from the prefix "stats" and the suffix ".port"; a
// null prefix leaves just ".port".
qstring Key(const char* prefix, const char* suffix) {
  qstring k(prefix ? prefix : "");
  k += suffix;
  return k;
}

qstring Int(int v) {
  // The longest int, -2147483648, takes 11 characters plus the terminator, so 16 bytes are enough.
  char b[16];
  std::snprintf(b, sizeof(b), "%d", v);
  return qstring(b);
}

// '_' and ' ' swapped one way; trailing blanks cut.
void Replace(qstring& s, char from, char to) {
  std::string t(s.cstr());
  std::replace(t.begin(), t.end(), from, to);
  s = t.c_str();
}

void CutTrailingBlanks(qstring& s) {
  std::string t(s.cstr());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  s = t.c_str();
}

// A value of a text command: the server splits at blanks, so blanks (and
// line breaks) inside a value become '_'.
qstring TextValue(const qstring& v) {
  std::string t(v.cstr());
  for (char& c : t)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = '_';
  return qstring(t.c_str());
}

// A number of a reply, clamped to the int range.
int ToInt(const char* text) {
  // strtoll saturates at the long long range by itself, so even a longer digit string reaches the
  // clamp with the right sign. "3000000000" becomes 2147483647, and null, empty or non-numeric
  // text becomes 0.
  long long v = std::strtoll(text ? text : "", nullptr, 10);
  return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Totals of server values saturate instead of overflowing.
void AddTo(int& total, int v) {
  // The sum is formed in 64 bits before clamping, because the int addition itself could overflow:
  // 2147483000 + 1000 ends as 2147483647.
  total = int(std::clamp<long long>((long long)total + v, INT_MIN, INT_MAX));
}

}  // namespace

void VStatsClient::CompetitionTable::Clear() {
  // The arrays below are reset in full, not just up to the old counts, so a smaller competition
  // read later finds no leftovers of a larger one.
  customers = tracks = 0;
  for (auto& t : track) t = "";
  for (auto& column : cell)
    for (auto& c : column) c.Clear();
  for (auto& r : row) r = CompetitionRow();
}

// Two separate HTTP objects: http serves the queries that wait for their answer, background
// carries the queued race result. A query can thus run while a result is still in flight without
// disturbing it.
VStatsClient::VStatsClient()
    : http(std::make_unique<QNHTTPRequest>()), background(std::make_unique<QNHTTPRequest>()) {}

VStatsClient::~VStatsClient() {
  // The whole queue gets one time limit here, not one per item, which bounds how long destruction
  // waits. What remains afterwards is counted and lost; an item still in flight is part of that
  // count, as it leaves the queue when it is finished.
  if (!queue.empty() || sending) Flush(timeoutMs);
  EndQueuedText();
  if (!queue.empty()) qwarn("VStatsClient: %d race results could not be sent", int(queue.size()));
}

// --- Transport ------------------------------------------------------------------

void VStatsClient::LoadSettings(QInfo* info, const char* prefix) {
  // Clearing the flags also drops REACHABLE, so CheckServer has to run again after new settings.
  // With the enable key at 0 the method stops here and the other members keep their earlier
  // values.
  flags = 0;
  if (!info || !info->GetInt(Key(prefix, ".enable").cstr(), 0)) return;
  flags |= ENABLED;
  // Ports beyond 16 bits would be cut to another port: refused.
  port = info->GetIntInRange(Key(prefix, ".port").cstr(), 0, 65535, 0);
  qstring raw;
  info->GetString(Key(prefix, ".host").cstr(), raw, "");
  // "user:password@host": the credentials leave the host here and are
  // never part of an address or a report.
  user = password = "";
  std::string h(raw.cstr());
  // The last '@' separates the host and the first ':' separates the user, so a password may
  // contain both characters: "ann:x@y:z@srv" gives user "ann", password "x@y:z" and host "srv".
  // Without a colon the whole part before the '@' is the user name and the password is empty.
  size_t at = h.rfind('@');
  if (at != std::string::npos) {
    std::string cred = h.substr(0, at);
    h = h.substr(at + 1);
    size_t colon = cred.find(':');
    user = cred.substr(0, colon).c_str();
    password = colon == std::string::npos ? "" : cred.substr(colon + 1).c_str();
    host = h.c_str();
  } else {
    info->GetHost(Key(prefix, ".host").cstr(), host, "");
  }
  httpPort = info->GetIntInRange(Key(prefix, ".port_http").cstr(), 0, 65535, DEFAULT_HTTP_PORT);
  if (info->GetInt(Key(prefix, ".use_http").cstr(), 1)) flags |= USE_HTTP;
  https = info->GetInt(Key(prefix, ".use_https").cstr(), 0) != 0;
  // At least 1 ms: the wait loops cast this value to uint64_t, where a negative number would
  // become a huge limit, and 0 would end a wait before the first receive.
  timeoutMs = std::max(1, info->GetInt(Key(prefix, ".timeout").cstr(), DEFAULT_TIMEOUT_MS));
  tableMs = std::max(1, info->GetInt(Key(prefix, ".table_time").cstr(), DEFAULT_TABLE_MS));
  info->GetString(Key(prefix, ".extension").cstr(), extension, "0");
  // The setting "0" stands for no extension. Otherwise a missing dot is added, so "php" and ".php"
  // have the same effect.
  if (extension == "0") extension = "";
  if (extension.IsNotEmpty() && extension.cstr()[0] != '.') {
    qstring e(".");
    e += extension;
    extension = e;
  }
  info->GetString(Key(prefix, ".http_path").cstr(), httpPath, "zezizevedi");
  // MakeAddress appends the path directly to the port number, so it has to begin with a slash. An
  // empty path stays empty.
  if (httpPath.IsNotEmpty() && httpPath.cstr()[0] != '/') {
    qstring p("/");
    p += httpPath;
    httpPath = p;
  }
  qinfo("VStatsClient: link to %s:%d (HTTP port %d)\n", host.cstr(), port, httpPort);
  // The fixed front part of each address is put together once here. MakeAddress relies on it, so a
  // change of host, HTTP port, path or https needs this step again.
  baseAddress = https ? "https://" : "http://";
  baseAddress += host;
  baseAddress += ":";
  baseAddress += Int(httpPort);
  baseAddress += httpPath;
  // This only reports the conflict. The refusal itself happens in SendHTTP and SendQueued, which
  // test the same user and https members before each request.
  if (user.IsNotEmpty() && !https && (flags & USE_HTTP))
    qerr(
        "VStatsClient: the host setting carries a user name and password, which are sent over https only "
        "(%s.use_https); HTTP requests are refused",
        prefix ? prefix : "");
}

// Percent-encodes the bytes outside letters, digits and "-_.~", so that '&', '=' or '#' inside a
// value cannot end it early. Null gives an empty string.
void VStatsClient::EscapeValue(const char* value, qstring& out) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  // The bytes are read as unsigned: isalnum is undefined for negative values other than EOF, and
  // the shifts below need an index from 0 to 15. A slash, 0x2F, becomes "%2F".
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value ? value : ""); *p; p++) {
    if (std::isalnum(*p) || *p == '-' || *p == '_' || *p == '.' || *p == '~') {
      s += char(*p);
    } else {
      s += '%';
      s += kHex[*p >> 4];
      s += kHex[*p & 15];
    }
  }
  out = s.c_str();
}

// The first part of each pair is copied as it stands and has to bring its own '&' and '='; only
// the value is escaped. {"cid=", "7"} and {"&car=", "a b"} give "cid=7&car=a%20b".
void VStatsClient::MakeQuery(const Params& params, qstring& out) {
  out = "";
  for (const auto& p : params) {
    qstring v;
    EscapeValue(p.second.cstr(), v);
    out += p.first;
    out += v;
  }
}

// The parameter names are ignored here: a text command identifies its values by position alone.
// The order of the pairs is therefore part of the protocol, while over HTTP the names carry the
// meaning.
void VStatsClient::MakeText(const char* word, const Params& params, qstring& out) {
  out = word;
  for (const auto& p : params) {
    out += " ";
    out += TextValue(p.second);
  }
}

void VStatsClient::MakeAddress(const char* command, const char* query, qstring& out) const {
  std::string a(baseAddress.cstr());
  // A command without a slash gets the "ext_" prefix, so "ping" ends the path as "/ext_ping"; one
  // that contains a slash is taken as a path of its own.
  a += std::strchr(command, '/') ? "/" : "/ext_";
  a += command;
  a += extension.cstr();
  a += "?";
  a += query ? query : "";
  std::string spaced;
  // Values from MakeQuery are already escaped and hold no blanks. This catches those from the
  // settings, such as a path "/my stats", and leaves existing percent codes alone.
  for (char c : a) spaced += c == ' ' ? std::string("%20") : std::string(1, c);
  out = spaced.c_str();
}

// Sends one request and waits for it, at most timeoutMs. It does not test IsEnabled, so callers
// have to do that first.
bool VStatsClient::SendHTTP(const char* command, const char* query) {
  reply = "";
  // Failure is assumed up front, so the refusal below and a failed request both leave an empty
  // reply with lastFailed set; only a success clears it.
  lastFailed = true;
  if (user.IsNotEmpty() && !https) return false;
  qstring address;
  MakeAddress(command, query, address);
  qinfo("VStatsClient:SendHTTP(%s)\n", address.cstr());
  // When a transport function is set it replaces the network. Its first argument tells HTTP (true)
  // from text (false), and its return value decides success; a reply it wrote before failing is
  // discarded.
  if (transport) {
    lastFailed = !transport(true, address.cstr(), reply);
    if (lastFailed) reply = "";
    return !lastFailed;
  }
  http->SetTimeout(timeoutMs);
  http->SetCredentials(user.cstr(), password.cstr());
  if (http->Request(address.cstr(), nullptr, true)) {
    http->GetResponse(reply);
    lastFailed = false;
    return true;
  }
  qerr("VStatsClient:SendHTTP(%s) failed", address.cstr());
  return false;
}

// Sends one text command over a connection of its own and blocks until a reply or the time limit.
// While the client is disabled it returns before touching reply, so an older reply stays in place.
bool VStatsClient::Send(const char* text) {
  if (!IsEnabled()) return false;
  qinfo("VStatsClient:Send(%s)\n", text);
  reply = "";
  lastFailed = true;
  if (transport) {
    lastFailed = !transport(false, text, reply);
    if (lastFailed) reply = "";
    return !lastFailed;
  }
  QNClient client(1);
  qdbg("Connecting to server (%s:%d)\n", host.cstr(), port);
  if (!client.Connect(host.cstr(), port)) {
    qwarn("Unable to connect. No response from server.");
    return false;
  }
  // The wall clock: a program's timers may run on a clock of its own that
  // stands still while this waits.
  uint64_t since = platform::MonotonicMs();
  bool sent = false, answered = false;
  while (platform::MonotonicMs() - since < uint64_t(timeoutMs)) {
    if (QNMessage* m = client.Receive()) {
      m->Rewind(true);
      char buf[MAX_REPLY + 1];
      buf[0] = 0;
      m->GetString(buf, sizeof(buf));
      reply = buf;
      qdbg("Reply: %s\n", reply.cstr());
      answered = true;
      break;
    }
    // The command can go out only once the connection stands, which shows up during this loop and
    // not right after Connect. The sent flag keeps later rounds from sending it again.
    if (!sent && client.IsConnected()) {
      QNMessage msg;
      msg.Reset(true);
      msg.AddString(text);
      msg.SetReliable();
      client.Send(&msg);
      client.Flush();
      qdbg("Connected. Sending command.\n");
      sent = true;
      // The clock restarts with the command, so connecting and answering each get the full limit.
      // With 5000 ms a call can take up to about 10 seconds.
      since = platform::MonotonicMs();
    }
    QSleep(1);
  }
  if (!answered) qwarn(sent ? "No reply from server." : "Unable to connect. No response from server.");
  if (client.IsConnected())
    client.Disconnect();
  else
    client.Abort();
  // Success means that a message arrived, even one with empty text. lastFailed thus tells a silent
  // server from an empty answer, which reply alone cannot do.
  lastFailed = !answered;
  return answered;
}

void VStatsClient::Ping() {
  if (!IsEnabled()) return;
  if (flags & USE_HTTP)
    SendHTTP("ping", "");
  else
    Send("ping");
  qdbg("Ping reply: %s\n", reply.cstr());
}

bool VStatsClient::CheckServer() {
  // Ping returns without touching reply while the client is disabled, so an old reply would pass
  // for a sign of life if it were not cleared here.
  reply = "";
  Ping();
  if (reply.IsNotEmpty())
    flags |= REACHABLE;
  else
    flags &= ~REACHABLE;
  return (flags & REACHABLE) != 0;
}

// The common path of the queries: the same parameter list becomes an escaped query string or a
// positional text command. textWord replaces the command word in text mode only. It is not passed
// through TextValue, so a blank in it still separates fields, as in "getbestlap *".
bool VStatsClient::Request(const char* command, const Params& params, const char* textWord) {
  if (!IsEnabled()) return false;
  qstring q;
  if (flags & USE_HTTP) {
    MakeQuery(params, q);
    return SendHTTP(command, q.cstr());
  }
  MakeText(textWord ? textWord : command, params, q);
  return Send(q.cstr());
}

// An empty reply is not parsed and gives false. The callers do not look at the result; they read
// their paths afterwards and depend on XmlText and XmlInt to turn a missing value into "" or 0.
bool VStatsClient::ParseXml(QXml& xml) {
  return reply.IsNotEmpty() && xml.ParseMemory(reply.cstr(), int(reply.Length()));
}

qstring VStatsClient::XmlText(QXml& xml, const char* path) {
  const char* v = xml.GetValue(path);
  return qstring(v ? v : "");
}

int VStatsClient::XmlInt(QXml& xml, const char* path) {
  const char* v = xml.GetValue(path);
  return v ? ToInt(v) : 0;
}

// --- Requests ---------------------------------------------------------------------

void VStatsClient::GetCustomer(const char* cid, Customer* customer) {
  if (!IsEnabled() || !customer) return;
  // Without an id nothing is sent and customer stays as it was; only reply gets a placeholder.
  if (!cid || !*cid) {
    reply = "- -";
    return;
  }
  Request("getcustomer", {{"cid=", cid}});
  if (flags & USE_HTTP) {
    QXml xml;
    ParseXml(xml);
    customer->firstName = XmlText(xml, "customer.firstname");
    customer->lastName = XmlText(xml, "customer.lastname");
  } else {
    // In text mode the whole reply is the name, with '_' for blanks, and it goes into firstName:
    // "Ann_Lee" becomes "Ann Lee" while lastName stays empty.
    customer->firstName = reply;
    customer->lastName = "";
  }
  Replace(customer->firstName, '_', ' ');
  // Cutting comes after the replacement, so that trailing underscores, now blanks, disappear as
  // well: "Ann_" ends as "Ann".
  CutTrailingBlanks(customer->firstName);
  CutTrailingBlanks(customer->lastName);
  customer->cid = cid;
}

void VStatsClient::SetCustomer(const Customer& c) {
  if (!IsEnabled()) return;
  qstring first(c.firstName), last(c.lastName);
  // Here the order is the reverse of GetCustomer: trailing blanks have to go before the rest turn
  // into underscores, or they would be stored as part of the name.
  CutTrailingBlanks(first);
  Replace(first, ' ', '_');
  Replace(last, ' ', '_');
  if (flags & USE_HTTP) {
    Request("setcustomer", {{"cid=", c.cid}, {"&firstname=", first}, {"&lastname=", last}});
  } else {
    Params p = {{"", c.cid}, {"", first}};
    // An empty last name is left out, so the text command ends after the first name.
    if (last.IsNotEmpty()) p.push_back({"", last});
    Request("setcustomer", p);
  }
}

int VStatsClient::GetMaxCID() {
  if (!IsEnabled()) return 0;
  Request("getmaxcid", {});
  // The reply is read as a plain number in both modes, with no XML around it. A failed request
  // gives 0, the same as a disabled client.
  return ToInt(reply.cstr());
}

void VStatsClient::GetCompetition(const char* id, qstring& name) {
  if (!IsEnabled()) return;
  Request("getcompetition", {{"competition_id=", id}});
  if (flags & USE_HTTP) {
    QXml xml;
    ParseXml(xml);
    name = XmlText(xml, "competition.name");
  } else {
    name = reply;
  }
  Replace(name, '_', ' ');
}

void VStatsClient::SetCompetition(const char* id, const char* name) {
  if (!IsEnabled()) return;
  qstring n(name ? name : "");
  // Only the text protocol needs underscores for blanks; over HTTP the name is percent-encoded and
  // keeps them.
  if (!(flags & USE_HTTP)) Replace(n, ' ', '_');
  Request("setcompetition", {{"competition_id=", id}, {"&name=", n}});
}

VStatsClient::RaceResult VStatsClient::FromCarResult(const VCarResult& c) {
  RaceResult r;
  r.cid = c.cid;
  r.car = c.car;
  r.track = c.track;
  r.competitionId = c.competitionId;
  r.distance = c.distance;
  r.bestLap = c.bestLap;
  r.timeDriven = c.timeDriven;
  r.laps = c.laps;
  r.penalty = c.penalty;
  r.heat = c.heat;
  r.level = c.level;
  r.logFile = c.logFile;
  r.ghostFile = c.ghostFile;
  return r;
}

// A plain function with an untyped context pointer, so it can be handed over as a callback. The
// pointer must be null, which ignores the result, or point to a live VStatsClient, since the cast
// checks nothing.
void VStatsClient::CarResultSink(void* client, const VCarResult& result) {
  if (client) static_cast<VStatsClient*>(client)->AddCarResult(result);
}

// Queues a result as a complete message and returns without sending. The message is built for the
// mode in force now, but SendQueued and Update go by the flags at sending time, so USE_HTTP must
// not change while items wait.
void VStatsClient::AddRaceResult(const RaceResult& r) {
  if (!IsEnabled()) return;
  // A full queue keeps the older results and drops the new one, which bounds memory while the
  // server is away.
  if (int(queue.size()) >= MAX_QUEUE) {
    qwarn("VStatsClient:AddRaceResult(); %d results wait to be sent; this one is dropped", MAX_QUEUE);
    return;
  }
  qstring item;
  if (flags & USE_HTTP) {
    qstring q;
    MakeQuery({{"cid=", r.cid},
               {"&car=", r.car},
               {"&track=", r.track},
               {"&competition_id=", r.competitionId},
               {"&distance=", Int(r.distance)},
               {"&bestlap=", Int(r.bestLap)},
               {"&time_driven=", Int(r.timeDriven)},
               {"&penalty=", Int(r.penalty)},
               {"&laps=", Int(r.laps)},
               {"&heat=", Int(r.heat)},
               {"&level=", Int(r.level)},
               {"&ghostfile=", r.ghostFile},
               {"&logfile=", r.logFile}},
              q);
    MakeAddress("addraceresult", q.cstr(), item);
  } else {
    // Sent once: the message is reliable, and five copies would store the
    // race five times on a server that keeps every copy.
    MakeText("race",
             {{"", r.cid},
              {"", r.car},
              {"", r.track},
              {"", r.competitionId},
              {"", Int(r.distance)},
              {"", Int(r.bestLap)},
              {"", Int(r.timeDriven)},
              {"", Int(r.penalty)},
              {"", Int(r.laps)}},
             item);
  }
  queue.push_back(item);
}

// Over HTTP, true means that the request was accepted by the background object, and Update then
// keeps the item as in flight. False means there is nothing to wait for, whether the request was
// refused, could not start or was handled by transport.
bool VStatsClient::SendQueued(const qstring& item, bool wait) {
  if (flags & USE_HTTP) {
    if (user.IsNotEmpty() && !https) return false;
    qinfo("VStatsClient:SendHTTP(%s)\n", item.cstr());
    if (transport) {
      qstring ignored;
      transport(true, item.cstr(), ignored);
      return false;  // done at once: nothing in flight
    }
    background->SetTimeout(timeoutMs);
    background->SetCredentials(user.cstr(), password.cstr());
    return background->Request(item.cstr(), nullptr, !wait ? false : true);
  }
  return Send(item.cstr());
}

// Begins a text delivery without waiting. True says only that connecting has started;
// PollQueuedText notices the connection, sends the command and collects the reply.
bool VStatsClient::StartQueuedText(const qstring& item) {
  qinfo("VStatsClient:Send(%s)\n", item.cstr());
  textClient = std::make_unique<QNClient>(1);
  qdbg("Connecting to server (%s:%d)\n", host.cstr(), port);
  if (!textClient->Connect(host.cstr(), port)) {
    qwarn("Unable to connect. No response from server.");
    EndQueuedText();
    return false;
  }
  textSince = platform::MonotonicMs();
  textSent = false;
  return true;
}

// Advances the delivery as far as it goes without blocking. True means the item is finished, by
// reply or by time limit, and textClient is released; false means call again. textClient must
// exist and the item must still be at the front of the queue.
bool VStatsClient::PollQueuedText() {
  // The connect event, then the reply (one event per receive).
  for (int i = 0; i < 8; i++) {
    QNMessage* m = textClient->Receive();
    if (!m) {
      if (!textClient->IsConnected() || textSent) break;
      QNMessage msg;
      msg.Reset(true);
      msg.AddString(queue.front().cstr());
      msg.SetReliable();
      textClient->Send(&msg);
      textClient->Flush();
      qdbg("Connected. Sending command.\n");
      textSent = true;
      // As in Send, the reply gets a fresh time limit counted from the moment the command went
      // out.
      textSince = platform::MonotonicMs();
      continue;
    }
    m->Rewind(true);
    char buf[MAX_REPLY + 1];
    buf[0] = 0;
    m->GetString(buf, sizeof(buf));
    qdbg("Reply: %s\n", buf);
    EndQueuedText();
    return true;
  }
  if (platform::MonotonicMs() - textSince < uint64_t(timeoutMs)) return false;
  qwarn(textSent ? "No reply from server." : "Unable to connect. No response from server.");
  EndQueuedText();
  return true;
}

void VStatsClient::EndQueuedText() {
  // Let go without waiting for the server's goodbye.
  if (textClient) textClient->Abort();
  textClient.reset();
  textSent = false;
}

// One step of the queue, meant to be called regularly: it finishes the item in flight, if there is
// one, and may start the next in the same call. At most one item is in flight at a time.
void VStatsClient::Update() {
  if (sending) {
    if (flags & USE_HTTP) {
      if (!background->IsDone()) return;
      if (background->GetResponseCode() != QNHTTPRequest::CODE_OK)
        qerr("VStatsClient:SendHTTP(%s) failed", queue.front().cstr());
    } else if (!PollQueuedText()) {
      return;
    }
    sending = false;
    // The item leaves the queue only now, because PollQueuedText and the error report above still
    // read it from the front. It goes after a failure too: a result is tried once and not
    // repeated, so a dead server cannot block those behind it.
    queue.pop_front();
  }
  if (queue.empty() || !IsEnabled()) return;
  if (flags & USE_HTTP) {
    if (SendQueued(queue.front(), false))
      sending = true;
    else
      queue.pop_front();
  } else if (transport) {
    // With a transport function the exchange is complete when the call returns, so sending stays
    // false and the item is removed at once.
    SendQueued(queue.front(), true);
    queue.pop_front();
  } else if (StartQueuedText(queue.front())) {
    sending = true;
  } else {
    queue.pop_front();
  }
}

void VStatsClient::Flush(int budgetMs) {
  const uint64_t start = platform::MonotonicMs();
  while ((sending || !queue.empty()) && platform::MonotonicMs() - start < uint64_t(budgetMs)) {
    Update();
    // Sleeping makes sense only while something is in flight; otherwise the next item can be
    // handled immediately.
    if (sending) QSleep(1);
  }
}

void VStatsClient::GetLastRace(const char* cid, RaceResult* r) {
  if (!IsEnabled() || !r) return;
  Request("getlastrace", {{"cid=", cid}});
  // Clearing first means that a "FAIL", a missing answer or a short reply leaves an empty record
  // carrying just the customer id, not values of an earlier race.
  r->Clear();
  r->cid = cid ? cid : "";
  if (flags & USE_HTTP) {
    if (reply.IsEmpty()) return;
    QXml xml;
    ParseXml(xml);
    r->car = XmlText(xml, "lastrace.car");
    r->track = XmlText(xml, "lastrace.track");
    r->distance = XmlInt(xml, "lastrace.distance");
    r->timeDriven = XmlInt(xml, "lastrace.time_driven");
    r->competitionId = XmlText(xml, "lastrace.competition_id");
    r->penalty = XmlInt(xml, "lastrace.penalty");
    r->laps = XmlInt(xml, "lastrace.laps");
    r->level = XmlInt(xml, "lastrace.level");
    r->heat = XmlInt(xml, "lastrace.heat");
    return;
  }
  if (reply == "FAIL") return;
  QSplit s(reply.cstr());
  if (s.GetCount() < 8) {
    qwarn("VStatsClient:GetLastRace(); response has less than 8 fields (%s)", reply.cstr());
    return;
  }
  r->car = s.GetString(0);
  r->track = s.GetString(1);
  r->distance = s.GetInt(2);
  r->timeDriven = s.GetInt(3);
  r->competitionId = s.GetString(4);
  r->penalty = s.GetInt(5);
  r->bestLap = s.GetInt(6);
  r->laps = s.GetInt(7);
  r->level = s.GetInt(8);
  r->heat = s.GetInt(9);
}

// Asks for the place a distance would take. A disabled client gives 0; an empty reply gives -1
// over HTTP but 0 in text mode, where it is simply converted to a number.
int VStatsClient::RankDistance(const char* car, const char* track, int distance) {
  if (!IsEnabled()) return 0;
  Request("rankdistance", {{"car=", car}, {"&track=", track}, {"&distance=", Int(distance)}});
  if (!(flags & USE_HTTP)) return ToInt(reply.cstr());
  if (reply.IsEmpty()) return -1;
  QXml xml;
  ParseXml(xml);
  return XmlInt(xml, "rank");
}

int VStatsClient::RankLapTime(const char* car, const char* track, int lapTime) {
  if (!IsEnabled()) return 0;
  Request("ranklaptime", {{"car=", car}, {"&track=", track}, {"&laptime=", Int(lapTime)}});
  if (!(flags & USE_HTTP)) return ToInt(reply.cstr());
  if (reply.IsEmpty()) return -1;
  QXml xml;
  ParseXml(xml);
  return XmlInt(xml, "rank");
}

int VStatsClient::GetBestLap(const char* competitionId, const char* cid, const char* car, const char* track) {
  if (!IsEnabled()) return 0;
  if (flags & USE_HTTP) {
    Request("getbestlap",
            {{"car=", car}, {"&track=", track}, {"&competition_id=", competitionId}, {"&cid=", cid}});
    if (reply.IsEmpty()) return 0;
    QXml xml;
    ParseXml(xml);
    return XmlInt(xml, "bestlap.laptime");
  }
  // The text command expects competition and customer before car and track, unlike the HTTP list
  // above. The names are left blank because MakeText ignores them.
  Request("getbestlap", {{"", competitionId}, {"", cid}, {"", car}, {"", track}});
  return ToInt(reply.cstr());
}

// Fills only cid and bestLap; the other fields of r keep what the caller had in them. A text reply
// of fewer than two fields changes nothing.
void VStatsClient::GetBestLap(const char* car, const char* track, RaceResult* r) {
  if (!IsEnabled() || !r) return;
  Request("getbestlap", {{"car=", car}, {"&track=", track}});
  if (flags & USE_HTTP) {
    QXml xml;
    ParseXml(xml);
    r->cid = XmlText(xml, "bestlap.cid");
    r->bestLap = XmlInt(xml, "bestlap.laptime");
    return;
  }
  QSplit s(reply.cstr());
  if (s.GetCount() >= 2) {
    r->bestLap = s.GetInt(0);
    r->cid = s.GetString(1);
  }
}

int VStatsClient::GetBestLap(const char* car, const char* track) {
  if (!IsEnabled()) return 0;
  Request("getbestlap", {{"car=", car}, {"&track=", track}});
  if (!(flags & USE_HTTP)) return ToInt(reply.cstr());
  if (reply.IsEmpty()) return 0;
  QXml xml;
  ParseXml(xml);
  return XmlInt(xml, "bestlap.laptime");
}

int VStatsClient::GetBestLap(const char* track) {
  if (!IsEnabled()) return 0;
  // In text mode the '*' takes the place that the car has in the two-parameter form, so the track
  // stays in its position. Over HTTP the car parameter is simply absent.
  Request("getbestlap", {{"track=", track}}, "getbestlap *");
  if (!(flags & USE_HTTP)) return ToInt(reply.cstr());
  if (reply.IsEmpty()) return -1;
  QXml xml;
  ParseXml(xml);
  return XmlInt(xml, "bestlap.laptime");
}

// Shared by the three GetBestDistance forms, which fill in car and track from their own arguments.
// A null xml selects the text form, whose fields are distance, time driven and customer id in that
// order.
void VStatsClient::ReadBestDistance(QXml* xml, RaceResult* r) {
  if (xml) {
    r->distance = XmlInt(*xml, "bestdistance.distance");
    r->cid = XmlText(*xml, "bestdistance.cid");
    r->timeDriven = XmlInt(*xml, "bestdistance.time_driven");
    return;
  }
  QSplit s(reply.cstr());
  if (s.GetCount() >= 2) {
    r->distance = s.GetInt(0);
    r->timeDriven = s.GetInt(1);
    r->cid = s.GetString(2);
  }
}

void VStatsClient::GetBestDistance(const char* car, const char* track, RaceResult* r) {
  if (!IsEnabled() || !r) return;
  Request("getbestdistance", {{"car=", car}, {"&track=", track}});
  r->car = car ? car : "";
  r->track = track ? track : "";
  QXml xml;
  ParseXml(xml);
  ReadBestDistance(flags & USE_HTTP ? &xml : nullptr, r);
}

void VStatsClient::GetBestDistance(const char* track, RaceResult* r) {
  if (!IsEnabled() || !r) return;
  Request("getbestdistance", {{"track=", track}}, "getbestdistance *");
  r->car = "";
  r->track = track ? track : "";
  QXml xml;
  ParseXml(xml);
  ReadBestDistance(flags & USE_HTTP ? &xml : nullptr, r);
}

void VStatsClient::GetBestDistance(const char* car, const char* track, const char* cid,
                                   const char* competitionId, RaceResult* r) {
  if (!IsEnabled() || !r) return;
  if (flags & USE_HTTP)
    Request("getbestdistance",
            {{"car=", car}, {"&track=", track}, {"&cid=", cid}, {"&competition_id=", competitionId}});
  else
    Request("getbestdistance", {{"", competitionId}, {"", cid}, {"", car}, {"", track}});
  r->car = car ? car : "";
  r->track = track ? track : "";
  r->competitionId = competitionId ? competitionId : "";
  QXml xml;
  ParseXml(xml);
  ReadBestDistance(flags & USE_HTTP ? &xml : nullptr, r);
}

// Both arrays must have room for count entries. Over HTTP the entries are looked up by a number
// counted from 0 in the element name.
int VStatsClient::GetCompetitions(const char* pattern, qstring* ids, qstring* names, int count) {
  if (!IsEnabled() || !ids || !names || count <= 0) return 0;
  Request("getcompetitions", {{"pattern=", pattern}});
  if (flags & USE_HTTP) {
    if (reply.IsEmpty()) return 0;
    QXml xml;
    ParseXml(xml);
    char path[80];
    for (int i = 0; i < count; i++) {
      std::snprintf(path, sizeof(path), "competitions.competition%d.id", i);
      ids[i] = XmlText(xml, path);
      std::snprintf(path, sizeof(path), "competitions.competition%d.name", i);
      names[i] = XmlText(xml, path);
    }
    return count;
  }
  QSplit s(reply.cstr());
  int m = std::min(s.GetCount() / 2, count);
  for (int i = 0; i < m; i++) {
    ids[i] = s.GetString(i);
    names[i] = s.GetString(m + i);
  }
  return m;
}

void VStatsClient::GetCompCustomers(const char* id, qstring& text) {
  if (!IsEnabled()) return;
  Request("getcompcustomers", {{"competition_id=", id}});
  if (flags & USE_HTTP) {
    QXml xml;
    ParseXml(xml);
    // The customer ids arrive as one blank-separated list inside a single element, so both modes
    // hand the caller the same kind of text. GetCompetitionTable splits it.
    text = XmlText(xml, "cids.cid");
  } else {
    text = reply;
  }
}

void VStatsClient::GetCompTracks(const char* id, qstring& text) {
  if (!IsEnabled()) return;
  Request("getcomptracks", {{"competition_id=", id}});
  if (flags & USE_HTTP) {
    QXml xml;
    ParseXml(xml);
    text = XmlText(xml, "tracks.track");
  } else {
    text = reply;
  }
}

void VStatsClient::GetCompResult(const char* competitionId, const char* cid, const char* track,
                                 RaceResult* r) {
  if (!IsEnabled() || !r) return;
  reply = "";
  r->Clear();
  Request("getcompresult", {{"competition_id=", competitionId}, {"&cid=", cid}, {"&track=", track}});
  if (flags & USE_HTTP) {
    QXml xml;
    ParseXml(xml);
    r->car = XmlText(xml, "competitionresult.car");
    r->track = XmlText(xml, "competitionresult.track");
    r->distance = XmlInt(xml, "competitionresult.distance");
    r->timeDriven = XmlInt(xml, "competitionresult.time_driven");
    r->penalty = XmlInt(xml, "competitionresult.penalty");
    r->bestLap = XmlInt(xml, "competitionresult.laptime");
  } else {
    QSplit s(reply.cstr());
    if (s.GetCount() >= 6) {
      r->car = s.GetString(0);
      r->track = s.GetString(1);
      r->distance = s.GetInt(2);
      r->timeDriven = s.GetInt(3);
      r->penalty = s.GetInt(4);
      r->bestLap = s.GetInt(5);
    }
  }
  // These two come from the arguments and are set even when the request failed, so a record
  // without a result still shows whom and which competition it belongs to.
  r->competitionId = competitionId ? competitionId : "";
  r->cid = cid ? cid : "";
}

// Does the work for GetBestDistances and GetBestLaps. Over HTTP one request brings complete rows,
// names included; in text mode the list holds only numbers and dates, and each row needs further
// requests. False means that no list was received; the table is empty then, provided the client
// was enabled.
bool VStatsClient::ReadTable(bool laps, int n, const char* competitionId, const char* car, const char* track,
                             const char* startDate, Table* table) {
  if (!IsEnabled() || !table) return false;
  if (n > MAX_TABLE) {
    qwarn(laps ? "VStatsClient:GetBestLaps(); n too large (%d)"
               : "VStatsClient:GetBestDistances(); n too large (%d)",
          n);
    n = MAX_TABLE;
  }
  table->Clear();
  const bool hasCar = car && *car, hasDate = startDate && *startDate;
  const char* command = laps ? "getbestlaps" : "getbestdistances";
  if (flags & USE_HTTP) {
    Params p = {{"n=", Int(n)}, {"&track=", track}, {"&competition_id=", competitionId}};
    if (hasCar) p.push_back({"&car=", car});
    if (hasDate) {
      qstring d(startDate);
      // The server gets a full point in time over HTTP, so midnight is added to the date. The text
      // command sends the date unchanged.
      d += "-00:00:00.0";
      p.push_back({"&start_date=", d});
    }
    Request(command, p);
    if (reply.IsEmpty()) return false;
    QXml xml;
    ParseXml(xml);
    char base[80], path[120];
    for (int i = 0; i < n; i++) {
      std::snprintf(base, sizeof(base), laps ? "bestlaps.bestlap%d" : "bestdistances.bestdistance%d", i);
      std::snprintf(path, sizeof(path), "%s.cid", base);
      // The reply carries no row count; the first number without a cid marks the end. The count is
      // raised after each complete row.
      if (!xml.GetValue(path)) break;
      TableEntry& e = table->entry[i];
      e.cid = XmlInt(xml, path);
      std::snprintf(path, sizeof(path), "%s.customer.firstname", base);
      e.name = XmlText(xml, path);
      std::snprintf(path, sizeof(path), "%s.customer.lastname", base);
      qstring last = XmlText(xml, path);
      if (last.IsNotEmpty()) {
        e.name += " ";
        e.name += last;
      }
      if (laps) {
        std::snprintf(path, sizeof(path), "%s.laptime", base);
        e.lapTime = XmlInt(xml, path);
      } else {
        std::snprintf(path, sizeof(path), "%s.distance", base);
        e.distance = XmlInt(xml, path);
        std::snprintf(path, sizeof(path), "%s.time_driven", base);
        e.timeDriven = XmlInt(xml, path);
      }
      std::snprintf(path, sizeof(path), "%s.racedatetime", base);
      std::string dt = XmlText(xml, path).cstr();
      // The first eight characters are the date, the ninth is a separator and the rest is the
      // time: eight digits, a blank and "12:30:00" split into exactly those parts. The length test
      // also protects substr(9), which throws on a shorter string.
      if (dt.size() > 9) {
        e.raceTime = dt.substr(9).c_str();
        e.raceDate = dt.substr(0, 8).c_str();
      }
      std::snprintf(path, sizeof(path), "%s.level", base);
      e.level = XmlInt(xml, path);
      std::snprintf(path, sizeof(path), "%s.car", base);
      e.car = XmlText(xml, path);
      table->count = i + 1;
    }
    return true;
  }
  Params p = {{"", Int(n)}, {"", competitionId}};
  if (laps) {
    p.push_back({"", car});
    p.push_back({"", track});
    p.push_back({"", startDate});
  } else {
    p.push_back({"", track});
    if (hasCar) p.push_back({"", car});
    if (hasDate) p.push_back({"", startDate});
  }
  Request(command, p);
  if (lastFailed) return false;
  QSplit s(reply.cstr());
  // Fields per row: customer, lap time, date and time for laps; customer, distance and time driven
  // for distances. With 10 fields in a lap list, 10 / 4 gives 2 rows, the second starting at field
  // 4, and the two left over are ignored.
  const int group = laps ? 4 : 3;
  const int count = std::min(s.GetCount() / group, n);
  for (int i = 0; i < count; i++) {
    TableEntry& e = table->entry[i];
    e.cid = s.GetInt(group * i);
    if (laps) {
      e.lapTime = s.GetInt(group * i + 1);
      e.raceDate = s.GetString(group * i + 2);
      e.raceTime = s.GetString(group * i + 3);
    } else {
      e.distance = s.GetInt(group * i + 1);
      e.timeDriven = s.GetInt(group * i + 2);
    }
  }
  table->count = count;
  // Names (and for distances the best laps) come from further requests.
  for (int i = 0; i < count; i++) {
    // This is a second pass because GetCustomer and GetBestLap overwrite reply, so the list has to
    // be copied out completely before. It costs one request per row for laps and two for
    // distances: 20 distance rows mean 40 more blocking requests.
    TableEntry& e = table->entry[i];
    qstring cid = Int(e.cid);
    Customer c;
    GetCustomer(cid.cstr(), &c);
    e.name = c.firstName;
    e.name += " ";
    e.name += c.lastName;
    if (!laps) e.lapTime = GetBestLap(competitionId, cid.cstr(), car, track);
  }
  return true;
}

void VStatsClient::GetBestDistances(int n, const char* competitionId, const char* car, const char* track,
                                    const char* startDate, Table* table) {
  ReadTable(false, n, competitionId, car, track, startDate, table);
}

void VStatsClient::GetBestLaps(int n, const char* competitionId, const char* car, const char* track,
                               const char* startDate, Table* table) {
  ReadTable(true, n, competitionId, car, track, startDate, table);
}

// Builds a grid of customers by tracks, asking the server for each cell separately. When it
// returns false after a failed request or the time limit, t may be partly filled and is not
// sorted, so the result has to be tested before use.
bool VStatsClient::GetCompetitionTable(const char* id, CompetitionTable* t, int mode, int maxCustomers) {
  if (!IsEnabled() || !t) return false;
  t->Clear();
  const uint64_t start = platform::MonotonicMs();
  qstring text;
  GetCompCustomers(id, text);
  if (lastFailed) return false;
  QSplit cids(text.cstr());
  int customers = cids.GetCount();
  if (customers > MAX_COMP_CUSTOMERS) {
    qwarn("VStatsClient: too many customers in competition %s", id);
    customers = MAX_COMP_CUSTOMERS;
  }
  // A limit of 0 or less means no limit. The test comes before the track request, so an oversized
  // competition costs just one query.
  if (maxCustomers > 0 && maxCustomers < customers) return false;
  GetCompTracks(id, text);
  if (lastFailed) return false;
  QSplit tracks(text.cstr());
  int nt = tracks.GetCount();
  if (nt > MAX_COMP_TRACKS) {
    qwarn("VStatsClient: too many tracks in competition %s", id);
    nt = MAX_COMP_TRACKS;
  }
  t->customers = customers;
  t->tracks = nt;
  for (int k = 0; k < nt; k++) t->track[k] = tracks.GetString(k);
  for (int c = 0; c < customers; c++) {
    CompetitionRow& row = t->row[c];
    row.cid = cids.GetString(c);
    for (int k = 0; k < nt; k++) {
      // Cells are stored by track first, so the customers of one track lie next to each other and
      // can be sorted as one range below.
      RaceResult& cell = t->cell[k][c];
      GetCompResult(id, row.cid.cstr(), t->track[k].cstr(), &cell);
      // A server that stopped answering is not asked for the remaining
      // cells (each would wait for the time limit).
      if (lastFailed) return false;
      // The limit covers the whole table, the two list requests included, and is tested after each
      // result. For the report, customer index 2 and track index 1 with 4 tracks make 2 * 4 + 1 +
      // 1 = 10 results done.
      if (platform::MonotonicMs() - start >= uint64_t(tableMs)) {
        qwarn("VStatsClient: competition %s took more than %d ms; stopped after %d of %d results", id,
              tableMs, c * nt + k + 1, customers * nt);
        return false;
      }
      AddTo(row.totalDistance, cell.distance);
      AddTo(row.totalTimeDriven, cell.timeDriven);
      AddTo(row.totalPenalty, cell.penalty);
      // A best lap of 0 means no lap was set, both in the cell and in the row, so it must neither
      // win as the smallest time nor keep the first real time out.
      if (cell.bestLap > 0 && (row.bestLap == 0 || cell.bestLap < row.bestLap)) row.bestLap = cell.bestLap;
    }
  }
  // Each track is sorted on its own, after the totals are complete. From here on cell[k][c] no
  // longer belongs to row[c]; the customer has to be taken from the cid in the cell. Equal results
  // keep the order of the server's list.
  for (int k = 0; k < nt; k++) {
    RaceResult* column = t->cell[k];
    if (mode == 2)
      std::stable_sort(column, column + customers, [](const RaceResult& a, const RaceResult& b) {
        // Customers without a lap go last although 0 is the smallest number: 0, 61000, 59000
        // becomes 59000, 61000, 0.
        if ((a.bestLap == 0) != (b.bestLap == 0)) return b.bestLap == 0;
        return a.bestLap < b.bestLap;
      });
    else
      std::stable_sort(column, column + customers,
                       [](const RaceResult& a, const RaceResult& b) { return a.distance > b.distance; });
  }
  // Rows are ranked by total distance; in mode 2 they stay in the order in which the server listed
  // the customers.
  if (mode != 2)
    std::stable_sort(t->row, t->row + customers, [](const CompetitionRow& a, const CompetitionRow& b) {
      return a.totalDistance > b.totalDistance;
    });
  return true;
}
