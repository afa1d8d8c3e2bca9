// A loopback port on which nothing listens, for the length of the test
// program. It stays bound without listening: a connection to it is refused
// at once, and no other program is given it meanwhile. A port merely found
// free and let go could be taken by a parallel test's listener, which then
// received this test's connection (and failed its own check that nothing
// reached it).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kelv::test {

inline std::uint16_t closed_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return 1;
  }
  // The socket is kept open on purpose: it holds the port.
  return ntohs(a.sin_port);
}

}  // namespace kelv::test
