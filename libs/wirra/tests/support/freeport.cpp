/*
 * Binds a throwaway socket of the requested type to learn an unused port, giving 0 when no socket
 * can be made or bound.
 */
#include "support/freeport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int FreePort(int type) {
  int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return 0;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof(sa);
  // getsockname overwrites sa with the bound address, so sin_port then holds the chosen port in
  // network byte order.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    port = ntohs(sa.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

int FreeUdpPort() {
  return FreePort(SOCK_DGRAM);
}
int FreeTcpPort() {
  return FreePort(SOCK_STREAM);
}
