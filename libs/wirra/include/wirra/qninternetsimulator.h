// QNInternetSimulator: a test aid for QNClient that holds every outgoing
// message 300 to 399 ms before sending it, to imitate a slow network.
// Enabled by the ini key <prefix>.enable (dev.internet_simulator.enable in
// the main settings); the owner attaches it to its client only when enabled.
//
// Each held entry is a copy of the message taken at Send time, so a sender
// that refills one message object for every send still sends each content
// once, in order.
#pragma once

#include <cstdint>

class QInfo;
class QNClient;
class QNMessage;

class QNInternetSimulator {
 public:
  static constexpr int MAX_SLOTS = 10000;
  static constexpr int MIN_DELAY_MS = 300;
  static constexpr int DELAY_SPREAD_MS = 100;  // delay is 300 + (0..99) ms

  // A millisecond clock; the default is the simulator's own stopwatch,
  // restarted at construction. Tests inject their own.
  typedef int32_t (*ClockFn)(void* context);

  QNInternetSimulator();
  ~QNInternetSimulator();
  QNInternetSimulator(const QNInternetSimulator&) = delete;
  QNInternetSimulator& operator=(const QNInternetSimulator&) = delete;

  // Sets the enabled flag when <prefix>.enable is true; never clears it.
  void LoadSettings(QInfo* info, const char* prefix);
  bool IsEnabled() const { return (flags & 1) != 0; }
  void SetEnabled(bool on) { flags = on ? (flags | 1) : (flags & ~1); }

  // Holds a copy of the message for the client. With every slot taken it
  // warns and sends at once; returns false only when that send fails.
  bool Store(const QNMessage* msg, QNClient* client);
  // Sends every held message whose release time has passed.
  void Update();
  // Sends everything held now.
  void Flush();
  int GetHeldCount() const;

  void SetClock(ClockFn fn, void* context);
  int32_t Now() const;
  // Seeds the delay generator (its sequence is fixed for a given seed).
  void Seed(uint32_t seed) { randState = seed; }

 private:
  struct Entry {
    QNMessage* msg;  // owned copy; null when the slot is empty
    QNClient* client;
    int32_t storedTime;
    int32_t releaseTime;
  };
  int NextRandom();
  // Sends the held copy with its client's SendNow and empties the slot.
  void Release(Entry* e);

  int flags;
  Entry* slots;
  uint64_t startMs;
  ClockFn clockFn;
  void* clockContext;
  uint32_t randState;
};
