/*
 * Starts an Xvfb server as a child process and learns from it which display number it took. The
 * constructor assembles the command line, hands the child the write end of a pipe, and blocks
 * until a number arrives or startup fails with an exception. The display string is set only on
 * success; the destructor stops the server.
 */
#include "xdriver/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tilvero::xdriver {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

// Reads the display number Xvfb writes to -displayfd once it accepts
// connections. Empty when it did not within the timeout or closed the pipe.
std::string ReadDisplayNumber(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    // Recomputed on each pass, so interrupted calls and partial reads share one deadline instead
    // of restarting the timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    // The number may arrive in pieces: "1" and then "2\n" gives "12". Only the newline marks it
    // complete.
    text.append(buffer, static_cast<size_t>(got));
    const size_t end = text.find('\n');
    if (end != std::string::npos) return text.substr(0, end);
  }
}

}  // namespace

Xvfb::Xvfb(int width, int height, const std::string& logPath, const XvfbExtras& extras)
    : width_(width), height_(height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  }
  ProcessOptions options;
  options.program = "Xvfb";
  options.args = {"-displayfd", std::to_string(fds[1])};
  const size_t ours = extras.screensBefore.size();
  // Our screen comes last: with screensBefore {"800x600"} it is screen 1, and the display becomes
  // ":N.1".
  for (size_t screen = 0; screen <= ours; ++screen) {
    const std::string size =
        screen < ours ? extras.screensBefore[screen] : std::to_string(width) + "x" + std::to_string(height);
    options.args.insert(options.args.end(), {"-screen", std::to_string(screen), size + "x24"});
  }
  options.args.insert(options.args.end(), {"-nolisten", "tcp",
                                           // Keep the root window's picture when the last client leaves.
                                           "-noreset"});
  options.args.insert(options.args.end(), extras.args.begin(), extras.args.end());
  if (!extras.wrapper.empty()) {
    options.args.insert(options.args.begin(), options.program);
    // Goes in front of the program name inserted just above, so wrapper {"w", "-a"} runs w -a Xvfb
    // -displayfd and so on.
    options.args.insert(options.args.begin(), extras.wrapper.begin() + 1, extras.wrapper.end());
    options.program = extras.wrapper.front();
  }
  options.logPath = logPath;
  options.keepFd = fds[1];
  try {
    process_ = Process::Start(options);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // Our copy of the write end must go before reading, or a server that dies early would never
  // produce end of file and we would wait out the timeout.
  close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (number.empty()) {
    // Running() reaps an ended child, which fills in the Status() dereferenced here.
    std::string why =
        process_->Running() ? "did not report a display within 20 s" : "ended: " + process_->Status()->Describe();
    throw std::runtime_error("Xvfb " + why + "\n" + process_->LogTail());
  }
  display_ = ":" + number + (ours > 0 ? "." + std::to_string(ours) : "");
}

Xvfb::~Xvfb() { process_->Stop(std::chrono::seconds(5)); }

}  // namespace tilvero::xdriver
