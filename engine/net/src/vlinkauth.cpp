/*
 * Lets the two ends of a network link prove to each other that they hold the same key without
 * sending it. The server opens with a random nonce; the client answers with a nonce of its own and
 * a MAC over both, and the server replies with a MAC the client checks in turn. ServerConnect must
 * create a client's record before ServerInput can judge its messages, while the client side steps
 * through clientState. Messages are passed on to the caller once the handshake is complete. The
 * hash and the MAC are computed here, with SHA-256 and HMAC.
 */
#include <engine/net/vlinkauth.h>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>

#include <sys/random.h>

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// While this is 0, nonces come from the system's random source.
uint32_t g_testSeed = 0;

constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotr(uint32_t x, int n) {
  // Valid for n from 1 to 31; n = 0 would shift by 32, which is undefined for a 32-bit value.
  return (x >> n) | (x << (32 - n));
}

// Mixes one 64-byte block into the running state h. The bytes are read as 16 big-endian words and
// stretched to 64, one for each round; k is the eighth working variable, as h already names the
// state.
void Sha256Block(uint32_t h[8], const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] =
        uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; i++) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; i++) {
    const uint32_t t1 =
        k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

// Equal without an early way out.
bool SameBytes(const uint8_t* a, const uint8_t* b, int n) {
  // The differences are gathered over all n bytes, so the running time does not show how many
  // leading bytes matched.
  uint8_t diff = 0;
  for (int i = 0; i < n; i++) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

void Begin(QNMessage* m, uint8_t kind) {
  m->Reset(true);
  m->SetReliable();
  m->AddChar(char(kind));
}

// The kind of a received message, its read position behind it; -1 when it
// has none.
int KindOf(QNMessage* m) {
  if (m->GetLength() < 5) return -1;
  m->Rewind(true);
  // The cast keeps a kind within 0..255, so it can't be mistaken for the -1 of a message without
  // one.
  return uint8_t(m->GetChar());
}

}  // namespace

VLinkAuth::VLinkAuth(const char* name_, const char* key_) : name(name_ ? name_ : ""), key(key_ ? key_ : "") {}

bool VLinkAuth::IsLoopbackIP(uint32_t ipNetworkOrder) {
  return (ntohl(ipNetworkOrder) >> 24) == 127;
}

bool VLinkAuth::IsLoopbackHost(const char* host) {
  if (!host || !*host) return false;
  if (std::strcmp(host, "localhost") == 0) return true;
  in_addr a;
  return inet_pton(AF_INET, host, &a) == 1 && IsLoopbackIP(a.s_addr);
}

void VLinkAuth::SetTestNonceSeed(uint32_t seed) {
  g_testSeed = seed;
}

bool VLinkAuth::RandomBytes(void* out, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those it has.
    // On failure the buffer may be partly filled and must not be used.
    const ssize_t got = getrandom(p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

bool VLinkAuth::MakeNonce(uint8_t out[NONCE]) {
  if (g_testSeed) {
    // Reproducible nonces for tests: a counter through the hash.
    uint8_t h[32];
    // Each call uses up one seed value, so successive nonces differ but repeat from run to run
    // with the same starting seed.
    const uint32_t s = g_testSeed++;
    Sha256(&s, sizeof(s), h);
    std::memcpy(out, h, NONCE);
    return true;
  }
  return RandomBytes(out, NONCE);
}

void VLinkAuth::Sha256(const void* data, size_t len, uint8_t out[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = len;
  while (left >= 64) {
    Sha256Block(h, p);
    p += 64;
    left -= 64;
  }
  uint8_t tail[128] = {};
  std::memcpy(tail, p, left);
  tail[left] = 0x80;
  // The padding needs one byte for the 0x80 mark and eight for the length in bits. A rest of 55
  // bytes just fits in one block (55 + 9 = 64); a rest of 56 needs a second.
  const size_t tailLen = left + 9 <= 64 ? 64 : 128;
  const uint64_t bits = uint64_t(len) * 8;
  for (int i = 0; i < 8; i++) tail[tailLen - 1 - i] = uint8_t(bits >> (8 * i));
  Sha256Block(h, tail);
  if (tailLen == 128) Sha256Block(h, tail + 64);
  for (int i = 0; i < 8; i++) {
    out[4 * i] = uint8_t(h[i] >> 24);
    out[4 * i + 1] = uint8_t(h[i] >> 16);
    out[4 * i + 2] = uint8_t(h[i] >> 8);
    out[4 * i + 3] = uint8_t(h[i]);
  }
}

void VLinkAuth::HmacSha256(const void* k, size_t keyLen, const void* data, size_t len, uint8_t out[32]) {
  uint8_t block[64] = {};
  // HMAC works with a key block of exactly 64 bytes: a longer key is replaced by its 32-byte hash,
  // a shorter one is filled up with zeros.
  if (keyLen > 64)
    Sha256(k, keyLen, block);
  else if (keyLen > 0)
    std::memcpy(block, k, keyLen);
  std::string inner(64 + len, '\0');
  for (int i = 0; i < 64; i++) inner[size_t(i)] = char(block[i] ^ 0x36);
  if (len) std::memcpy(&inner[64], data, len);
  uint8_t innerHash[32];
  Sha256(inner.data(), inner.size(), innerHash);
  uint8_t outer[96];
  for (int i = 0; i < 64; i++) outer[i] = uint8_t(block[i] ^ 0x5c);
  std::memcpy(outer + 64, innerHash, 32);
  Sha256(outer, sizeof(outer), out);
}

void VLinkAuth::Mac(char side, const uint8_t* first, const uint8_t* second, uint8_t out[MAC]) const {
  // Both ends must be built with the same name and key, or their MACs differ. The side letter, 'C'
  // or 'S', keeps one end's proof from being sent back as the other's.
  std::string text(1, side);
  text += name;
  text.append(reinterpret_cast<const char*>(first), NONCE);
  text.append(reinterpret_cast<const char*>(second), NONCE);
  HmacSha256(key.data(), key.size(), text.data(), text.size(), out);
}

// --- Server side --------------------------------------------------------------------

void VLinkAuth::ReportRefusal(uint32_t ip, int port, const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  // The reason is the format, not the finished text: a peer refused for the same reason as client
  // 3 and then as client 4 is warned about once, then only logged at debug level.
  for (const Warned& w : warned)
    if (w.ip == ip && w.port == port && w.reason == format) {
      qdbg("%s (again)\n", text);
      return;
    }
  // The oldest entry makes room, which bounds the list; a peer that has dropped out of it is
  // warned about anew.
  if (int(warned.size()) >= MAX_WARNED_PEERS) warned.erase(warned.begin());
  warned.push_back(Warned{ip, port, format});
  qwarn("%s", text);
}

bool VLinkAuth::ServerConnect(int clientId, uint32_t ip, QNMessage* out, int port) {
  if (!HasKey() && !IsLoopbackIP(ip)) {
    ReportRefusal(ip, port, "%s: client %d refused: it is not on this machine and no key is set",
                  name.c_str(), clientId);
    return false;
  }
  Peer& p = peers[clientId];
  // A client id may be used again, so whatever an earlier connection left under it is wiped and
  // the new one starts unproven.
  p = Peer();
  p.ip = ip;
  p.port = port;
  if (!MakeNonce(p.serverNonce)) {
    qwarn("%s: client %d refused: no random bytes for its challenge", name.c_str(), clientId);
    peers.erase(clientId);
    return false;
  }
  // ServerTakeOverdue measures the handshake's time limit from here.
  p.challengedMs = platform::MonotonicMs();
  Begin(out, CHALLENGE);
  out->AddChars(p.serverNonce, NONCE);
  return true;
}

VLinkAuth::Verdict VLinkAuth::ServerInput(int clientId, QNMessage* in, QNMessage* out, bool* reply) {
  *reply = false;
  auto it = peers.find(clientId);
  const int kind = KindOf(in);
  if (it == peers.end()) {
    qwarn("%s: message from client %d without a handshake; refused", name.c_str(), clientId);
    return REFUSED;
  }
  Peer& p = it->second;
  if (p.authenticated) {
    if (kind == RESPONSE || kind == CHALLENGE || kind == ACCEPT) {
      ReportRefusal(p.ip, p.port, "%s: client %d repeated its handshake; refused", name.c_str(), clientId);
      return REFUSED;
    }
    // KindOf has moved the read position behind the first byte, so the receiver of a passed
    // message must rewind to read it from the start.
    return PASS;
  }
  if (kind != RESPONSE || p.answered) {
    ReportRefusal(p.ip, p.port, "%s: client %d sent %s before its handshake ended; refused", name.c_str(),
                  clientId, p.answered ? "a second response" : "a message");
    return REFUSED;
  }
  // Set before the response is checked, so each challenge allows a single try. After a refusal the
  // record stays until ServerForget, the time limit or a new ServerConnect.
  p.answered = true;
  uint8_t clientNonceIn[NONCE], mac[MAC], expect[MAC];
  // The length must match exactly; extra bytes behind the MAC are refused as well.
  if (in->GetLength() - in->GetReadIndex() != NONCE + MAC || !in->GetChars(clientNonceIn, NONCE) ||
      !in->GetChars(mac, MAC)) {
    ReportRefusal(p.ip, p.port, "%s: client %d sent a malformed response; refused", name.c_str(), clientId);
    return REFUSED;
  }
  Mac('C', p.serverNonce, clientNonceIn, expect);
  if (!SameBytes(mac, expect, MAC)) {
    ReportRefusal(p.ip, p.port,
                  "%s: client %d failed the handshake (wrong key or a replayed response); refused",
                  name.c_str(), clientId);
    return REFUSED;
  }
  p.authenticated = true;
  // The server's proof covers the same two nonces in swapped order and with its own letter. It
  // includes the client's fresh nonce, so an answer recorded from an earlier handshake doesn't
  // fit.
  Mac('S', clientNonceIn, p.serverNonce, expect);
  Begin(out, ACCEPT);
  out->AddChars(expect, MAC);
  *reply = true;
  qdbg("%s: client %d authenticated\n", name.c_str(), clientId);
  return TAKEN;
}

void VLinkAuth::ServerForget(int clientId) {
  peers.erase(clientId);
}

std::vector<int> VLinkAuth::ServerTakeOverdue() {
  std::vector<int> overdue;
  const uint64_t now = platform::MonotonicMs();
  for (auto it = peers.begin(); it != peers.end();) {
    if (!it->second.authenticated && now - it->second.challengedMs >= uint64_t(handshakeMs)) {
      ReportRefusal(it->second.ip, it->second.port,
                    "%s: client %d did not prove the key within %d ms; dropped", name.c_str(), it->first,
                    handshakeMs);
      overdue.push_back(it->first);
      // The report and the list need the entry's data, so it is erased last; erase returns the
      // next entry to visit. Only the record goes here: closing the connection is left to the
      // caller, who gets the ids.
      it = peers.erase(it);
    } else {
      ++it;
    }
  }
  return overdue;
}

bool VLinkAuth::IsClientAuthenticated(int clientId) const {
  auto it = peers.find(clientId);
  return it != peers.end() && it->second.authenticated;
}

// --- Client side --------------------------------------------------------------------

void VLinkAuth::ClientReset() {
  // The state alone is enough: the next challenge overwrites both nonces before they are used.
  clientState = CLIENT_WAITING;
}

VLinkAuth::Verdict VLinkAuth::ClientInput(QNMessage* in, QNMessage* out, bool* reply) {
  *reply = false;
  const int kind = KindOf(in);
  switch (clientState) {
    case CLIENT_DONE:
      if (kind == CHALLENGE || kind == RESPONSE || kind == ACCEPT) {
        qwarn("%s: the server repeated its handshake; ignored", name.c_str());
        // Unlike the server, which refuses a repeated handshake, the client swallows it and keeps
        // the link.
        return TAKEN;
      }
      return PASS;
    case CLIENT_FAILED:
      return REFUSED;
    case CLIENT_WAITING:
      // A message of any other kind or length, or one that can't be read, ends the attempt;
      // CLIENT_FAILED then refuses everything until ClientReset.
      if (kind != CHALLENGE || in->GetLength() - in->GetReadIndex() != NONCE ||
          !in->GetChars(clientServerNonce, NONCE)) {
        qwarn("%s: the server sent a message before its challenge; refused", name.c_str());
        clientState = CLIENT_FAILED;
        return REFUSED;
      }
      if (!MakeNonce(clientNonce)) {
        qwarn("%s: no random bytes for the handshake", name.c_str());
        clientState = CLIENT_FAILED;
        return REFUSED;
      }
      {
        uint8_t mac[MAC];
        Mac('C', clientServerNonce, clientNonce, mac);
        Begin(out, RESPONSE);
        out->AddChars(clientNonce, NONCE);
        out->AddChars(mac, MAC);
      }
      *reply = true;
      clientState = CLIENT_ANSWERED;
      return TAKEN;
    case CLIENT_ANSWERED: {
      uint8_t mac[MAC], expect[MAC];
      if (kind != ACCEPT || in->GetLength() - in->GetReadIndex() != MAC || !in->GetChars(mac, MAC)) {
        qwarn("%s: the server sent a message before it proved the key; refused", name.c_str());
        clientState = CLIENT_FAILED;
        return REFUSED;
      }
      // Built with the nonces in the order ServerInput uses for its answer, the client's first.
      Mac('S', clientNonce, clientServerNonce, expect);
      if (!SameBytes(mac, expect, MAC)) {
        qwarn("%s: the server failed the handshake (wrong key or a replayed answer); refused", name.c_str());
        clientState = CLIENT_FAILED;
        return REFUSED;
      }
      clientState = CLIENT_DONE;
      qdbg("%s: server authenticated\n", name.c_str());
      return TAKEN;
    }
  }
  return REFUSED;
}

bool VLinkAuth::ClientConnect(QNClient* client, const char* host, int port, const char* who, const char* peer,
                              const char* keySetting) {
  if (!client) return false;
  if (!HasKey() && !IsLoopbackHost(host)) {
    qwarn("%s: %s %s is not on this machine and %s is not set; not connecting", who, peer, host, keySetting);
    return false;
  }
  // Must come before connecting: a state left over from the last link would refuse or swallow the
  // new server's challenge.
  ClientReset();
  if (!client->Connect(host, port, 2)) {
    qwarn("%s: can't connect to server", who);
    return false;
  }
  qinfo("%s: attempting connection to %s:%d\n", who, host, port);
  // True means only that the attempt has begun; the handshake runs later, through ClientReceive.
  return true;
}

QNMessage* VLinkAuth::ClientReceive(QNClient* client, QNMessage* reply) {
  if (!client) return nullptr;
  // Handshake messages are used up here and the loop reads on, up to 64 messages a call, so a
  // server that keeps repeating them can't hold the caller. Null can therefore mean an empty
  // queue, a refused link or a spent count.
  for (int guard = 0; guard < 64; guard++) {
    QNMessage* m = client->Receive();
    if (!m) return nullptr;
    bool answer = false;
    const Verdict v = ClientInput(m, reply, &answer);
    if (answer) client->SendNow(reply);
    if (v == PASS) return m;
    if (v == REFUSED) {
      // A refusal ends the connection at once, so nothing further from this server reaches the
      // caller.
      client->Abort();
      return nullptr;
    }
  }
  return nullptr;
}
