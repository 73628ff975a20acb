// Start-up and shut-down of the network layer, the network clock that stamps
// every message, and the one reporter of socket failures.
#pragma once

#include <cstdint>

class QNAddress;
class QNMACList;
class QTimer;

// The network clock: a QTimer that qnInit creates and restarts (zero,
// running) and qnExit deletes (null while the layer is down). Its reading in
// milliseconds is the network time: the time stamp of every message and the
// base of every clock offset. The engine stops it and sets it to its
// simulated time; tests adjust it to imitate a peer whose clock runs
// elsewhere. Like any QTimer, used by one thread at a time.
extern QTimer* qnClock;
// The local host address, resolved from the machine's host name by qnInit
// (null before the first qnInit; kept after qnExit and replaced by the next
// qnInit).
extern QNAddress* qnLocalAddress;

// Starts sockets, the network clock and ENet once. A second call while
// started returns false and does nothing. The first call registers qnExit
// with QExit, so the layer is shut down when the program ends that way.
bool qnInit();
// Shuts the layer down (nothing while it is down); qnInit may start it
// again later.
void qnExit();
bool qnIsInitialized();

// The reading of qnClock (0 while the layer is down).
int32_t qnGetTime();
// Moves qnClock by delta ms (nothing while the layer is down).
void qnAdjustTime(int32_t deltaMs);

// qnLocalAddress.
QNAddress* qnGetLocalAddress();
// The host's Ethernet adapter addresses, walked once by qnInit (null
// while the layer is not started).
QNMACList* qnGetMACList();

// Socket error numbers in the form the reports have always shown (the
// Windows socket numbers); the two that never appear in a report:
constexpr int QN_ERR_WOULDBLOCK = 10035;
constexpr int QN_ERR_HOSTUNREACH = 10065;
// The address (the port) is taken: another program holds it.
constexpr int QN_ERR_ADDRINUSE = 10048;

// A socket error number in words ("the port is taken by another
// program"), or null for a number without them.
const char* qnErrorText(int err);

// The error number of the last failed socket call of this thread.
int qnGetLastError();

// Warns "[QN] %s (%d)" with the text and the last socket error number (and
// the number in words after it), silent for would-block and
// host-unreachable.
void qnReportError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
