/*
 * Holds outgoing messages back to imitate a slow network. Store clones a message into a free slot
 * with a random release time, Update sends the clones whose time has passed, and Flush sends
 * whatever is left at once. Slots are scanned by index, not by release time, so messages can leave
 * in another order than they came in. Update has to be called regularly, since nothing else here
 * releases messages on time.
 */
#include <wirra/qninternetsimulator.h>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>

#include <string>

QNInternetSimulator::QNInternetSimulator()
    : flags(0), startMs(platform::MonotonicMs()), clockFn(nullptr), clockContext(nullptr), randState(1) {
  slots = new Entry[MAX_SLOTS]();
}

QNInternetSimulator::~QNInternetSimulator() {
  int held = GetHeldCount();
  if (held) qwarn("QNInternetSimulator; still %d packets stored in cache", held);
  // Unsent clones are dropped, not sent; deleting the null of an empty slot does nothing.
  for (int i = 0; i < MAX_SLOTS; i++) delete slots[i].msg;
  delete[] slots;
}

void QNInternetSimulator::LoadSettings(QInfo* info, const char* prefix) {
  if (!info || !prefix) return;
  std::string key = std::string(prefix) + ".enable";
  if (info->GetBool(key.c_str(), false)) flags |= 1;
}

void QNInternetSimulator::SetClock(ClockFn fn, void* context) {
  clockFn = fn;
  clockContext = context;
}

int32_t QNInternetSimulator::Now() const {
  if (clockFn) return clockFn(clockContext);
  return int32_t(platform::MonotonicMs() - startMs);
}

int QNInternetSimulator::NextRandom() {
  // The system's 0..32767 generator (linear congruential).
  randState = randState * 214013u + 2531011u;
  // From the starting state 1 the first step gives 2745024, and 2745024 >> 16 is 41, so every new
  // simulator draws the same sequence.
  return int((randState >> 16) & 0x7FFF);
}

int QNInternetSimulator::GetHeldCount() const {
  int n = 0;
  for (int i = 0; i < MAX_SLOTS; i++) {
    if (slots[i].msg) n++;
  }
  return n;
}

bool QNInternetSimulator::Store(const QNMessage* msg, QNClient* client) {
  if (!msg || !client) return false;
  int32_t now = Now();
  for (int i = 0; i < MAX_SLOTS; i++) {
    Entry& e = slots[i];
    if (e.msg) continue;
    e.msg = msg->Clone();
    e.client = client;
    e.storedTime = now;
    e.releaseTime = now + MIN_DELAY_MS + NextRandom() % DELAY_SPREAD_MS;
    return true;
  }
  qwarn("QNInternetSimulator:Store(); no room, sending now");
  QNMessage* copy = msg->Clone();
  bool ok = client->SendNow(copy);
  delete copy;
  return ok;
}

void QNInternetSimulator::Update() {
  int32_t now = Now();
  for (int i = 0; i < MAX_SLOTS; i++) {
    Entry& e = slots[i];
    // The comparison is strict: a clone due at 500 stays at 500 and goes out from 501 on.
    if (!e.msg || e.releaseTime >= now) continue;
    qdbg("Send packet from t %d\n", e.storedTime);
    Release(&e);
  }
}

void QNInternetSimulator::Flush() {
  qdbg("QNIS:Flush()\n");
  for (int i = 0; i < MAX_SLOTS; i++) {
    if (slots[i].msg) Release(&slots[i]);
  }
}

void QNInternetSimulator::Release(Entry* e) {
  // Empty the slot before sending: SendNow may come back into Update.
  QNMessage* m = e->msg;
  QNClient* c = e->client;
  e->msg = nullptr;
  e->client = nullptr;
  c->SendNow(m);
  delete m;
}
