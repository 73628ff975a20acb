// Wake-on-LAN: the magic packet (6 x 0xFF, then the MAC 16 times, 102 bytes)
// sent 50 times as a UDP datagram, by default to 255.255.255.255 port 9.
#pragma once

#include <cstdint>

#include <wirra/qnmac.h>

class QInfo;

constexpr int QN_WOL_PACKET_SIZE = 102;
constexpr int QN_WOL_REPEAT = 50;
constexpr int QN_WOL_DEFAULT_PORT = 9;
constexpr int QN_WOL_MAX_IPS = 100;

// Builds the magic packet into out.
void qnBuildMagicPacket(const QNMAC& mac, uint8_t out[QN_WOL_PACKET_SIZE]);

// Where wake-up packets go: the default is the broadcast address
// 255.255.255.255 and port 9. Any other host is sent to directly (no
// broadcast option); tests point it at a loopback port. A null host restores
// the default.
void qnSetWakeTarget(const char* host, int port);
const char* qnGetWakeHost();
int qnGetWakePort();

// Sends the magic packet 50 times to the wake target's host at the given
// port. False when the socket cannot be opened or a send fails.
bool qnWakeOnLan(const QNMAC& mac, int port);
// Wakes each MAC (port: the wake target's), sleeping pauseMs after each.
void qnWakeUp(const QNMAC* macs, int count, int pauseMs);
// Maps each dotted IPv4 text to a MAC through the ini key
// <prefix>.ip<a_b_c_d> and wakes the MACs found; returns how many.
int qnWakeUp(const char* const* ips, int count, QInfo* info, const char* prefix, int pauseMs);
