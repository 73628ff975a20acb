// VMessage: the codec of the multiplayer protocol. Every builder resets the
// session's one shared QNMessage (time-stamp slot, kind byte, the kind's
// fields) and sends it through the session's client or server; Handle
// dispatches the message the session's pump placed there to the handler of
// its kind. The engine's side of every handler is the session's VNetScene.
//
// Wire form: the 4-byte time stamp (ms of network time), the kind byte,
// then the kind's fields: 32-bit integers and IEEE floats, strings as a
// 16-bit length and that many bytes, bytes as one byte (see the table in
// the .cpp).
//
// Who may send what. The hosting machine runs a server and its own client;
// every other machine only a client. A message that came through the
// client was sent by the server (sender 70); one that came through the
// server was sent by the client whose id the server layer gave it (71 and
// up). Kinds only the server sends (new car, remove car, placement, time
// reply, command, collision velocity, next grid, object-id batch, round
// trips) are handled only when they come from the server; kinds only
// clients send (car request, close, request cars, time request, client
// status, round-trip request and reply) only when they come from a
// client. A car state is taken from a client only for a car that client
// owns, and only then forwarded. A chat line names the client that sent
// it, whatever the line claims. Strings longer than 255 bytes and messages
// that end early are refused whole; a message that would not fit into
// 2,000 bytes is not sent.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <set>

class QNMessage;
class VNetwork;
class VSceneCar;
struct VNetCarState;

class VMessage {
 public:
  enum Kind : uint8_t {
    REQUEST_NEW_CAR = 0,
    NEW_CAR = 1,
    CAR_STATE = 4,
    CLOSE_CONNECTION = 5,
    REMOVE_CAR = 6,
    REQUEST_CARS = 7,
    CAR_PLACEMENT = 8,
    TIME_REQUEST = 9,
    TIME_REPLY = 10,
    RACE_END = 11,
    CHAT = 12,
    COMMAND = 13,
    COLLISION = 14,
    NEXT_GRID = 15,
    CLIENT_STATUS = 16,
    BATCH_ID = 17,
    RACE_EVENT = 18,
    ROUND_TRIP_REQUEST = 19,
    ROUND_TRIP_RESULT = 20,
    ROUND_TRIP = 21,
    ROUND_TRIP_REPLY = 22,
    SHARED_VARS = 23,
    KINDS = 24
  };
  static constexpr int SERVER_ID = 70;
  // Longest string a receiver takes (it reads into 256 bytes).
  static constexpr int MAX_STRING = 255;
  static constexpr int BATCH_SIZE = 10;
  static constexpr int MAX_NEXT_GRID = 50;
  static constexpr int RACE_RECORD_SIZE = 404;

  // The session owns the codec; msg is the session's shared message.
  VMessage(VNetwork* network, QNMessage* msg);
  VMessage(const VMessage&) = delete;
  VMessage& operator=(const VMessage&) = delete;

  QNMessage* GetMessage() const { return msg; }
  // The client id of the sender of the message being handled (-1 before
  // the first).
  int GetSender() const { return sender; }

  // --- Builders ---------------------------------------------------------------
  void OutRequestNewCar(const char* car, int gridPosition, const char* driver, const char* customerId,
                        int objectId, const char* setup);
  // To every client, or only to `toClient` (>= 0); on the hosting machine
  // also handled here.
  void OutNewCar(bool accepted, const char* car, int owner, int objectId, int gridPosition,
                 const char* driver, const char* customerId, const char* setup, const char* reason,
                 int toClient = -1);
  // False when nothing was sent (a network car, the host alone, no room).
  bool OutCarState(const VSceneCar* car);
  void OutCloseConnection();
  void OutRequestCars();
  void OutRemoveCar(const VSceneCar* car);
  void OutTimeRequest();
  void OutRaceEnd(const void* record);
  void OutChat(const char* text);
  void OutCommand(const char* command, bool reliable);
  void OutCollision(const VSceneCar* a, const VSceneCar* b, float restitution = 1.0f);
  void OutNextGrid(const int* objectIds, int count);
  void OutClientStatus();
  // The first object id of the batch sent (0: none sent).
  int OutBatchID(int clientId);
  void OutRoundTripRequest();
  void OutRoundTrip();
  // False when the script manager had nothing to send.
  bool OutSharedVars();
  // The shared message as it stands.
  void SendToServer();
  void SendTo(int clientId);
  void SendToAll();

  // --- Receiving --------------------------------------------------------------
  // Dispatches the shared message to its kind's handlers.
  void Handle();
  // Sends the requesting client the cars that exist (a new connection).
  void InRequestCars(int clientId);
  // Handles the announcement in the shared message (kind 1).
  void InNewCar();

  // Reads one wire string into buf (256 bytes); false when it is longer
  // than 255 bytes or the message ends first (nothing is then consumed
  // beyond the message).
  static bool ReadString(QNMessage* m, char* buf);
  // The kind-4 fields after the kind byte into a state; wheels: how many
  // the receiving car has. False when the message ends early.
  static bool ReadCarState(QNMessage* m, int wheels, VNetCarState* out);
  // Every float of the state is finite (a state that is not is refused
  // before it is applied or forwarded).
  static bool IsFinite(const VNetCarState& state);
  static bool WriteCarState(QNMessage* m, const VNetCarState& state);

 private:
  bool Begin(uint8_t kind, bool reliable);
  bool IsHost() const;
  bool FromServer() const { return sender == SERVER_ID; }
  void Print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  void InRequestNewCar();
  void InCloseConnection();
  void InTimeRequest();
  void InClientStatus();
  void InRoundTripRequest();
  void InRoundTripReply();
  void InCarState();
  void InRemoveCar();
  void InCarPlacement();
  void InTimeReply();
  void InChat();
  void InCommand();
  void InCollision();
  void InNextGrid();
  void InBatchID();
  void InRoundTripResult();
  void InRoundTrip();
  void InSharedVars();

  VNetwork* network;
  QNMessage* msg;
  int sender = -1;
  std::set<int> nonFiniteReported;  // senders told once of a non-finite state
};
