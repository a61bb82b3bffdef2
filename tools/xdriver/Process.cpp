/*
 * Starts a program in its own process group with a chosen environment and log, and follows it to
 * its end. Start returns once exec has worked and throws if it has not. Running, WaitFor, Stop and
 * the destructor learn of the end through Reap, which clears the group, collects the exit status
 * and keeps it in status_; once that is set, no more signals go to the pid, which may by then
 * belong to another process.
 */
#include "xdriver/Process.h"

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tilvero::xdriver {

// A value sets the variable and nullopt removes it, so what is inherited from the surrounding
// session cannot steer the program away from the given display.
std::vector<std::pair<std::string, std::optional<std::string>>> OnPrivateXServer(const std::string& display,
                                                                                 const std::string& runtimeDir,
                                                                                 const std::string& asanOptions) {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  // Appended piece by piece: GCC 12 at -O3 takes a sum of strings here for
  // overlapping copies and stops the optimised build.
  std::string asan = inherited != nullptr ? inherited : "";
  // An inherited a=1 and the argument b=2 give a=1:detect_leaks=0:b=2. The argument comes last
  // because a later setting overrides an earlier one.
  if (!asan.empty()) asan += ':';
  asan += "detect_leaks=0";
  if (!asanOptions.empty()) {
    asan += ':';
    asan += asanOptions;
  }
  return {{"DISPLAY", display},
          {"QT_QPA_PLATFORM", "xcb"},
          {"XDG_RUNTIME_DIR", runtimeDir},
          {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_SESSION_TYPE", std::nullopt},
          {"XAUTHORITY", std::nullopt},
          {"QT_SCALE_FACTOR", std::nullopt},
          {"QT_SCREEN_SCALE_FACTORS", std::nullopt},
          {"QT_FONT_DPI", std::nullopt},
          {"TILVERO_TEST_GRID", std::nullopt},
          {"TILVERO_TEST_FAULT", std::nullopt},
          {"TILVERO_TEST_TRACE", std::nullopt},
          {"TILVERO_TEST_SHM", std::nullopt},
          {"ASAN_OPTIONS", asan}};
}

std::string ExitStatus::Describe() const {
  std::ostringstream out;
  if (exited) {
    out << "exited with status " << code;
  } else {
    out << "killed by signal " << signal << " (" << strsignal(signal) << ")";
  }
  return out.str();
}

namespace {

// Inherited entries named in `changes` are left out first and those with a value appended after,
// so no changed name keeps its old entry beside the new one.
std::vector<std::string> BuildEnvironment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string line(*entry);
    const std::string name = line.substr(0, line.find('='));
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) env.push_back(line);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// Builds the null-terminated array that exec expects. The pointers lead into `strings`, which must
// outlive them and stay unmodified.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::unique_ptr<Process> Process::Start(const ProcessOptions& options) {
  // Everything the child needs is prepared before fork: between fork and
  // exec it only makes async-signal-safe calls.
  std::vector<std::string> argvStrings{options.program};
  argvStrings.insert(argvStrings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStrings = BuildEnvironment(options.env);
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);

  const std::string logPath = options.logPath.empty() ? "/dev/null" : options.logPath;
  // Appending keeps what an earlier run logged. Close-on-exec holds for this descriptor but not
  // for the copies dup2 makes, so the program is left with its standard streams.
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) {
    throw std::runtime_error("cannot open log " + logPath + ": " + std::strerror(errno));
  }
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The child reports a failed exec through this pipe; a successful exec
  // closes it.
  int execPipe[2];
  if (nullFd < 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
    close(logFd);
    if (nullFd >= 0) close(nullFd);
    throw std::runtime_error(std::string("cannot prepare to start a program: ") + std::strerror(errno));
  }

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    // Saved first, because the calls to close may overwrite errno.
    const int error = errno;
    close(logFd);
    close(nullFd);
    close(execPipe[0]);
    close(execPipe[1]);
    throw std::runtime_error(std::string("fork failed: ") + std::strerror(error));
  }
  if (pid == 0) {
    // Die with the process that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, no death signal will come; a changed parent
    // pid shows this.
    if (getppid() != parent) _exit(127);
    // The child leads a group whose id is its own pid, which lets Reap reach its descendants with
    // kill(-pid_).
    setpgid(0, 0);
    dup2(nullFd, STDIN_FILENO);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    if (options.keepFd >= 0) fcntl(options.keepFd, F_SETFD, 0);
    execvpe(argv[0], argv.data(), envp.data());
    const int error = errno;
    ssize_t ignored = write(execPipe[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }

  // Also here, so the group exists before anything is sent to it.
  setpgid(pid, pid);
  close(logFd);
  close(nullFd);
  // While the parent held this write end open, the read below would wait forever after a
  // successful exec instead of seeing end of file.
  close(execPipe[1]);
  int childError = 0;
  ssize_t got;
  do {
    got = read(execPipe[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(execPipe[0]);
  // A whole int is the errno of a failed exec, and end of file (0 bytes) means success. The failed
  // child is collected here, as no Process will own it.
  if (got == static_cast<ssize_t>(sizeof childError)) {
    int status = 0;
    waitpid(pid, &status, 0);
    throw std::runtime_error("cannot run " + options.program + ": " + std::strerror(childError));
  }
  return std::unique_ptr<Process>(new Process(pid, options.logPath));
}

Process::~Process() {
  // A program still running is killed without a grace period and then waited for, so that it does
  // not stay behind as a zombie.
  if (!status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
}

bool Process::Reap(bool block) {
  if (status_) return true;
  siginfo_t info{};
  int rc;
  do {
    // WNOWAIT looks at the end without collecting it, which keeps the pid reserved. With WNOHANG
    // and nothing ended, waitid also returns 0 but leaves si_pid at 0, hence the second test
    // below.
    rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (rc < 0 && errno == EINTR);
  if (rc != 0 || info.si_pid != pid_) return false;
  // Ended but not reaped yet, so its pid -- also its group's id -- cannot be
  // taken by another process: end whatever it started and left in its group.
  kill(-pid_, SIGKILL);
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  ExitStatus result;
  if (got == pid_ && WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (got == pid_ && WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  status_ = result;
  return true;
}

bool Process::Running() { return !Reap(false); }

std::optional<ExitStatus> Process::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

// Asks with SIGTERM, waits up to `grace`, then forces the end with SIGKILL. A program that had
// already ended gets neither signal, and its recorded status is returned.
ExitStatus Process::Stop(std::chrono::milliseconds grace) {
  if (!Reap(false)) {
    kill(pid_, SIGTERM);
    if (!WaitFor(grace)) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  return *status_;
}

// Reads lines such as "VmRSS: 5120 kB", whose first field is the name with its colon. If the
// process is gone, the file does not open and the defaults stay.
MemoryUse MemoryOf(pid_t pid) {
  MemoryUse use;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    long kib = 0;
    fields >> name >> kib;
    if (name == "VmHWM:") use.peakKiB = kib;
    if (name == "VmRSS:") use.residentKiB = kib;
  }
  return use;
}

// The kernel lists a child under the thread that created it, so the lists of the threads are put
// together. The result is a snapshot, and empty if the task directory cannot be opened.
std::vector<pid_t> Process::Children() const {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "children");
    long child = 0;
    while (in >> child) children.push_back(static_cast<pid_t>(child));
  }
  return children;
}

// Returns the end of the log, led by three dots when something was cut, so the text can be three
// bytes longer than maxBytes.
std::string Process::LogTail(size_t maxBytes) const {
  if (logPath_.empty()) return {};
  std::ifstream in(logPath_, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.size() > maxBytes) text = "..." + text.substr(text.size() - maxBytes);
  return text;
}

}  // namespace tilvero::xdriver
