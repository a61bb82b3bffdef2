#pragma once
// A child program started with fork/exec: its pid, its exit status, and a
// log file that collects what it writes to stdout and stderr. The child
// runs in a process group of its own; the group is killed when this object
// goes away, and the child also when the process that started it dies, so
// a crashed test leaves nothing running.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tilvero::xdriver {

struct ExitStatus {
  bool exited = false;  // ended through exit(); otherwise killed by `signal`
  int code = -1;
  int signal = 0;

  bool Success() const { return exited && code == 0; }
  std::string Describe() const;
};

struct ProcessOptions {
  std::string program;            // a path, or a name looked up in PATH
  std::vector<std::string> args;  // not counting argv[0]
  // Changes to the inherited environment: a value sets the variable, no
  // value removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string logPath;  // stdout and stderr are appended here; empty: /dev/null
  int keepFd = -1;      // a descriptor the child keeps open across exec
};

// The environment for a program under test on our private X server
// `display`, apart from the session the driver itself runs in: Qt on xcb
// at the server's own density, no Wayland session (the program is to read
// our X server's screen, not ask a portal), no session bus (without an
// address libdbus would launch one for Qt's accessibility bridge by forking
// from a threaded process, which can deadlock a sanitizer build), none of
// the program's test knobs, and a sanitizer build's leak checker off (Qt
// and fontconfig keep memory until exit), with `asanOptions` added.
std::vector<std::pair<std::string, std::optional<std::string>>> OnPrivateXServer(const std::string& display,
                                                                                 const std::string& runtimeDir,
                                                                                 const std::string& asanOptions = "");

// A process's memory, from /proc/<pid>/status, in KiB; 0 when unreadable.
struct MemoryUse {
  long peakKiB = 0;      // VmHWM: the most it has held in RAM at once
  long residentKiB = 0;  // VmRSS: what it holds now
};
MemoryUse MemoryOf(pid_t pid);

class Process {
 public:
  // Throws std::runtime_error when the program cannot be started.
  static std::unique_ptr<Process> Start(const ProcessOptions& options);

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t Pid() const { return pid_; }
  const std::string& LogPath() const { return logPath_; }

  // Whether the child still runs; reaps it when it has ended.
  bool Running();
  // The exit status once the child has ended, waiting up to `timeout`.
  std::optional<ExitStatus> WaitFor(std::chrono::milliseconds timeout);
  std::optional<ExitStatus> Status() const { return status_; }
  // SIGTERM, then SIGKILL when it has not ended after `grace`.
  ExitStatus Stop(std::chrono::milliseconds grace);
  // The processes the child has started and that still run (from /proc).
  std::vector<pid_t> Children() const;
  // The last `maxBytes` of the log.
  std::string LogTail(size_t maxBytes = 4000) const;

 private:
  Process(pid_t pid, std::string logPath) : pid_(pid), logPath_(std::move(logPath)) {}
  // Once the child has ended: ends what is left in its process group and
  // collects its exit status.
  bool Reap(bool block);

  pid_t pid_;
  std::string logPath_;
  std::optional<ExitStatus> status_;
};

}  // namespace tilvero::xdriver
