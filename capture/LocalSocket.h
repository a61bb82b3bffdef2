#pragma once
// A desktop asked over a socket of its own (sway's, the Wayland
// compositor's): connecting, and reading an answer that must come in time.

#include <QByteArray>
#include <QDeadlineTimer>
#include <cstddef>

namespace tilvero {

// A connected stream socket at `path`, or -1 (no such socket, nobody
// listening, a path too long to name). The caller closes it.
int ConnectLocalSocket(const QByteArray& path);

// Reads exactly `size` bytes before `deadline`; false when the other end
// closes, fails or is too slow.
bool ReadWithin(int fd, char* into, size_t size, const QDeadlineTimer& deadline);

// Sends all of `bytes`; false when the other end is gone.
bool SendAll(int fd, const QByteArray& bytes);

}  // namespace tilvero
