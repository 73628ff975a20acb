// Helpers shared by the sources of the network layer; not part of its face.
#pragma once

#include <cstdint>

struct sockaddr_in;
struct QNAddrRecord;

// Records the error of the socket call that just failed (from errno), mapped
// to the number the reports show.
void qnSetLastErrorFromErrno();
void qnSetLastError(int err);
int qnMapErrno(int e);

// Like qnReportError, but never silent: for the message layer's overflow
// reports, which must not vanish because of an unrelated earlier socket error.
void qnReportMessageError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void qnToSockaddr(const QNAddrRecord& rec, sockaddr_in* sa);
void qnFromSockaddr(const sockaddr_in& sa, QNAddrRecord* rec);
