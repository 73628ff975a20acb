/*
 * Sends a list server one HTTP or HTTPS request carrying the game port and car count, then lets
 * the caller poll for the answer. LoadSettings chooses the scheme and timeout, so it has to run
 * before Notify. Notify splits and checks the server setting and starts the single shared request
 * object. The sent flag records whether that start worked, and the two query methods consult the
 * request only when it is set.
 */
#include <engine/net/vlistservernotice.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnhttprequest.h>

#include <cstring>
#include <string>

namespace {

// A host name or address with an optional ":port": letters, digits, '.',
// '-', ':' and '[' ']' only, so nothing can add a path or query.
bool IsPlainHost(const std::string& h) {
  if (h.empty()) return false;
  for (char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

VListServerNotice::VListServerNotice() : request(std::make_unique<QNHTTPRequest>()) {}

VListServerNotice::~VListServerNotice() = default;

void VListServerNotice::LoadSettings(const QInfo* info) {
  useHttps = info && info->GetInt("multiplayer.internet.use_https", 0) != 0;
  timeoutMs = info ? info->GetInt("multiplayer.internet.timeout", DEFAULT_TIMEOUT_MS) : DEFAULT_TIMEOUT_MS;
  if (timeoutMs <= 0) timeoutMs = DEFAULT_TIMEOUT_MS;
}

bool VListServerNotice::Notify(const char* listServer, int gamePort, int cars) {
  std::string host = listServer ? listServer : "";
  std::string user, password;
  // The last '@' ends the credentials and the first ':' in them ends the user, so "bob:a@b@host"
  // gives user "bob", password "a@b" and host "host". With no colon, everything before the '@' is
  // the user.
  const size_t at = host.rfind('@');
  if (at != std::string::npos) {
    const std::string credentials = host.substr(0, at);
    host = host.substr(at + 1);
    const size_t colon = credentials.find(':');
    user = credentials.substr(0, colon);
    if (colon != std::string::npos) password = credentials.substr(colon + 1);
  }
  if (host.empty() || host == "0.0.0.0") {
    qwarn("VListServerNotice: no list server set (multiplayer.internet.listserver)");
    return false;
  }
  if (!IsPlainHost(host)) {
    qwarn("VListServerNotice: the list server '%s' is not a host name; not notified", host.c_str());
    return false;
  }
  if (!user.empty() && !useHttps) {
    qwarn(
        "VListServerNotice: the list server's credentials go only over https "
        "(multiplayer.internet.use_https); not notified");
    return false;
  }
  if (!request->HasHandle()) return false;
  // The one request object cannot carry a second notice while the first is pending. A failed start
  // leaves sent false, so the next call may try again.
  if (sent && !request->IsDone()) {
    qwarn("VListServerNotice: the last notice is still on its way; this one is left out");
    return false;
  }
  // The credentials were cut from host above, so neither this address nor lastAddress holds them.
  const std::string address = std::string(useHttps ? "https://" : "http://") + host +
                              "/notify?port=" + std::to_string(gamePort) + "&cars=" + std::to_string(cars);
  lastAddress = address.c_str();
  request->SetTimeout(timeoutMs);
  request->SetCredentials(user.empty() ? nullptr : user.c_str(),
                          password.empty() ? nullptr : password.c_str());
  sent = request->Request(address.c_str(), nullptr, false);
  return sent;
}

bool VListServerNotice::IsDone() const {
  // Also true before any notice and after a failed start, so true does not mean success.
  return !sent || request->IsDone();
}

int VListServerNotice::GetResult() const {
  // 0 means nothing was sent or the answer is pending.
  return sent && request->IsDone() ? request->GetResponseCode() : 0;
}
