/*
 * Blocking calls on a Unix stream socket. A single send or recv may move fewer bytes than asked,
 * so both loops advance until the count is used up.
 */
#include "LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tilvero {

int ConnectLocalSocket(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for a terminating zero, which the zeroed address supplies: with
  // Linux's 108-byte sun_path, 107 bytes still fit.
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadWithin(int fd, char* into, size_t size, const QDeadlineTimer& deadline) {
  while (size > 0) {
    // Worked out anew for each piece, so a slow trickle cannot stretch the deadline. The one-day
    // cap, 86400000 ms, fits an int.
    const auto left = static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 24 * 60 * 60 * 1000));
    pollfd ready{fd, POLLIN, 0};
    if (deadline.hasExpired() || ::poll(&ready, 1, left) <= 0) return false;
    const ssize_t got = ::recv(fd, into, size, 0);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool SendAll(int fd, const QByteArray& bytes) {
  const char* from = bytes.constData();
  size_t left = static_cast<size_t>(bytes.size());
  while (left > 0) {
    const ssize_t sent = ::send(fd, from, left, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    from += sent;
    left -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace tilvero
