// VLinkAuth: the handshake both engine links (the multi-screen link and
// remote start) run on every new connection before any other message of it
// counts. Each side proves that it knows the shared key of the settings
// (<link>.key) without sending it:
//
//   server -> client  CHALLENGE  16 random bytes (a fresh nonce per connection)
//   client -> server  RESPONSE   16 random bytes; HMAC-SHA-256(key, "C" link server-nonce client-nonce)
//   server -> client  ACCEPT     HMAC-SHA-256(key, "S" link client-nonce server-nonce)
//
// Messages keep the links' form: the 4-byte time stamp, the kind byte, the
// fields. A response is good for the one challenge it answers, so one taken
// from another connection (a replay) fails; a second response on a
// connection, or any other kind before the handshake ends, refuses the
// client. The client takes nothing from a server that has not proved the
// key. Without a key both sides keep to this machine (127.0.0.0/8): the
// server refuses other addresses and the client does not connect beyond
// it. The key is never printed. A client that has not proved the key
// within HANDSHAKE_MS of its challenge is overdue: the link drops it, so a
// silent peer holds no slot and no count. Each reason a peer is refused
// for is warned about once per peer (its address and port: a machine with
// the wrong key tries again every second); the same refusal again goes to
// the debug output only.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QNClient;
class QNMessage;

class VLinkAuth {
 public:
  enum Kind : uint8_t { CHALLENGE = 120, RESPONSE = 121, ACCEPT = 122 };
  static constexpr int NONCE = 16;
  static constexpr int MAC = 32;
  static constexpr int HANDSHAKE_MS = 5000;  // time a new client has to prove the key
  // Peers and reasons whose refusal was warned about; the oldest is
  // forgotten beyond this.
  static constexpr int MAX_WARNED_PEERS = 64;
  // What became of a message.
  enum Verdict {
    PASS,     // an authenticated peer's message: the link handles it
    TAKEN,    // a handshake message, taken here (a reply may be waiting)
    REFUSED,  // the peer failed: the link drops the connection
  };

  // name: the link's name in reports ("VMultiview", "VAutoJoin").
  VLinkAuth(const char* name, const char* key);

  bool HasKey() const { return !key.empty(); }
  const char* GetName() const { return name.c_str(); }
  // A host text or dotted address on this machine (127.0.0.0/8,
  // "localhost").
  static bool IsLoopbackHost(const char* host);
  // An IPv4 address in network order on this machine.
  static bool IsLoopbackIP(uint32_t ipNetworkOrder);

  // --- Server side ----------------------------------------------------------------
  // A client connected (its address, and its port when known): false
  // (reported) when it may not (beyond this machine without a key); else
  // the challenge is built into out.
  bool ServerConnect(int clientId, uint32_t ipNetworkOrder, QNMessage* out, int port = 0);
  // A received message of the client (read position anywhere). A reply to
  // send reliably is built into out when *reply is set.
  Verdict ServerInput(int clientId, QNMessage* in, QNMessage* out, bool* reply);
  void ServerForget(int clientId);
  bool IsClientAuthenticated(int clientId) const;
  // Clients that have not proved the key within the handshake time of
  // their challenge (reported; forgotten here, the link disconnects them).
  std::vector<int> ServerTakeOverdue();
  // The handshake time in ms (tests shorten it; 0 restores HANDSHAKE_MS).
  void SetHandshakeTime(int ms) { handshakeMs = ms > 0 ? ms : HANDSHAKE_MS; }

  // --- Client side ----------------------------------------------------------------
  // A new connection attempt: the previous handshake is forgotten.
  void ClientReset();
  Verdict ClientInput(QNMessage* in, QNMessage* out, bool* reply);
  bool IsServerAuthenticated() const { return clientState == CLIENT_DONE; }
  // A link's client connecting to host:port: refused (warned by who, naming
  // the peer and the key setting) beyond this machine without a key; the
  // handshake starts again.
  bool ClientConnect(QNClient* client, const char* host, int port, const char* who, const char* peer,
                     const char* keySetting);
  // The link client's next message that is not part of the handshake (read
  // on past its kind), answering the handshake on the way through reply;
  // null when none waits, or when the server was refused (the connection is
  // then ended).
  QNMessage* ClientReceive(QNClient* client, QNMessage* reply);

  // --- Primitives (tests) ---------------------------------------------------------
  static void Sha256(const void* data, size_t len, uint8_t out[32]);
  static void HmacSha256(const void* key, size_t keyLen, const void* data, size_t len, uint8_t out[32]);
  // Cryptographic random bytes from the system.
  static bool RandomBytes(void* out, size_t n);
  // Fixed nonces in place of random ones (tests: 0 restores random).
  static void SetTestNonceSeed(uint32_t seed);

 private:
  struct Peer {
    uint8_t serverNonce[NONCE];
    bool answered = false;
    bool authenticated = false;
    uint64_t challengedMs = 0;  // monotonic time of the challenge
    uint32_t ip = 0;            // network order
    int port = 0;
  };
  struct Warned {
    uint32_t ip;
    int port;
    const char* reason;  // the warning's format
  };
  enum ClientState { CLIENT_WAITING, CLIENT_ANSWERED, CLIENT_DONE, CLIENT_FAILED };
  void Mac(char side, const uint8_t* first, const uint8_t* second, uint8_t out[MAC]) const;
  bool MakeNonce(uint8_t out[NONCE]);
  // A refusal of the peer at ip and port: a warning the first time for
  // that peer and format, a debug line after.
  void ReportRefusal(uint32_t ip, int port, const char* format, ...) __attribute__((format(printf, 4, 5)));

  std::string name;
  std::string key;
  std::map<int, Peer> peers;
  std::vector<Warned> warned;  // oldest first
  int handshakeMs = HANDSHAKE_MS;
  ClientState clientState = CLIENT_WAITING;
  uint8_t clientServerNonce[NONCE] = {};
  uint8_t clientNonce[NONCE] = {};
};
