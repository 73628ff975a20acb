// Free loopback ports for network tests: the system picks one for a socket
// bound to 127.0.0.1 port 0; the socket is closed and the number returned.
#pragma once

int FreeUdpPort();
int FreeTcpPort();
