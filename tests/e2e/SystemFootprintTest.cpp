// The program touches nothing on the system: through a whole session --
// opening, a few moves, a short shuffle, Escape -- it creates, writes,
// renames and deletes no file outside /dev and /proc, opens no network
// socket, connects to nothing but the X server, and starts no other
// process. Watched with strace, in a session like a desktop's: a private
// runtime directory, a home of its own and no session bus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The system calls strace reports, one line each.
struct Call {
  long pid = 0;
  std::string name;
  std::string args;    // between the outer parentheses
  std::string result;  // after " = "
  std::string line;

  bool Failed() const { return result.rfind("-1", 0) == 0; }
};

// Reads strace's -ff output: one file per process or thread,
// <prefix>.<pid>, one call per line.
std::vector<Call> ReadTrace(const fs::path& directory, const std::string& prefix) {
  static const std::regex callLine(R"(^([a-z0-9_]+)\((.*)\)\s+=\s+(.*)$)");
  std::vector<Call> calls;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix + ".", 0) != 0) continue;
    const long pid = std::stol(name.substr(prefix.size() + 1));
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_match(line, m, callLine)) continue;
      calls.push_back({pid, m[1], m[2], m[3], line});
    }
  }
  return calls;
}

// The first quoted string of a call's arguments: its path.
std::string FirstPath(const std::string& args) {
  const size_t open = args.find('"');
  if (open == std::string::npos) return {};
  const size_t close = args.find('"', open + 1);
  return args.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

bool UnderDevOrProc(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The calls that change the file system, given a path.
const char* const kPathChanges[] = {"creat",     "mkdir",    "mkdirat",   "unlink",      "unlinkat",    "rmdir",
                                    "rename",    "renameat", "renameat2", "link",        "linkat",      "symlink",
                                    "symlinkat", "truncate", "mknod",     "mknodat",     "chmod",       "fchmodat",
                                    "chown",     "lchown",   "fchownat",  "utime",       "utimes",      "utimensat",
                                    "futimesat", "setxattr", "lsetxattr", "removexattr", "lremovexattr"};

// What strace is to report: opening files, sockets, starting processes,
// and every call that changes the file system by path.
std::string TracedCalls() {
  std::string list =
      "open,openat,openat2,socket,socketpair,connect,bind,listen,"
      "clone,clone3,fork,vfork,execve,execveat";
  for (const char* call : kPathChanges) list += std::string(",") + call;
  return list;
}

class SystemFootprint : public PuzzleTest {};

TEST_F(SystemFootprint, TouchesNoFileNetworkOrProcess) {
  LaunchOptions options;
  ASSERT_NO_FATAL_FAILURE(StartDisplay(options));
  const fs::path homeDir = Artifacts() / "home";
  const fs::path traceDir = Artifacts() / "strace";
  fs::create_directories(homeDir);
  fs::create_directories(traceDir);
  fs::permissions(homeDir, fs::perms::owner_all, fs::perm_options::replace);
  options.env = {{"HOME", homeDir.string()}};
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
    options.env.emplace_back(variable, std::nullopt);
  }
  // Every process and thread to a file of its own: <traceDir>/call.<pid>.
  options.wrapper = {"strace",
                     "-f",
                     "-ff",
                     "-qq",
                     "--seccomp-bpf",
                     "-s",
                     "1024",
                     "-o",
                     (traceDir / "call").string(),
                     "-e",
                     "trace=" + TracedCalls()};
  ASSERT_NO_FATAL_FAILURE(StartProgram(options));
  ASSERT_NO_FATAL_FAILURE(WaitForPuzzle());
  ExpectExit();

  // A session: two moves, a short shuffle, Escape.
  ASSERT_NO_FATAL_FAILURE(ClickCell(1));
  const Board afterFirst = xdriver::AfterMove(xdriver::HomeBoard(Layout()), 1);
  WaitForBoard(afterFirst, "after clicking tile 1");
  const int second = Layout().Cols() + 1;  // now below the hole
  ASSERT_NO_FATAL_FAILURE(ClickCell(second));
  WaitForBoard(xdriver::AfterMove(afterFirst, second), "after clicking tile " + std::to_string(second));
  ASSERT_NO_FATAL_FAILURE(ClickAt(Layout().ShuffleButtonCentre(), "click on the shuffle button"));
  ParkPointer();
  ASSERT_TRUE(
      xdriver::WaitForShot(
          X(), [&](const QImage& shot) { return ReadBoard(shot) != xdriver::AfterMove(afterFirst, second); }, kPatience)
          .ok)
      << "no tile moved after clicking the shuffle button";
  ASSERT_NO_FATAL_FAILURE(
      ClickAt(Layout().ShuffleButtonCentre() + QPoint(12, 2), "second click on the shuffle button"));
  ParkPointer();
  WaitForRestingBoard("after stopping the shuffle");
  X().Focus(Window().id);
  X().TapEscape();
  const auto status = Program().WaitFor(kPatience);
  ASSERT_TRUE(status.has_value()) << "the program still runs 20 s after Escape";
  ASSERT_TRUE(status->Success()) << "the program " << status->Describe() << "\n" << Program().LogTail();

  // The X server's socket, with or without a name in the abstract space.
  const std::string xSocket = "/tmp/.X11-unix/X" + Display().substr(1);
  const auto calls = ReadTrace(traceDir, "call");
  ASSERT_FALSE(calls.empty()) << "strace recorded nothing";
  std::vector<std::string> touched, attempts, network, processes;
  std::map<std::string, int> seen;
  bool programStarted = false;
  bool connectedToX = false;
  for (const Call& c : calls) {
    ++seen[c.name];
    if (c.name == "open" || c.name == "openat" || c.name == "openat2" || c.name == "creat") {
      const bool writes = c.name == "creat" || Contains(c.args, "O_WRONLY") || Contains(c.args, "O_RDWR") ||
                          Contains(c.args, "O_CREAT") || Contains(c.args, "O_TRUNC") || Contains(c.args, "O_APPEND");
      if (writes && !UnderDevOrProc(FirstPath(c.args))) {
        (c.Failed() ? attempts : touched).push_back(c.line);
      }
    } else if (c.name == "socket" || c.name == "socketpair") {
      if (!Contains(c.args, "AF_UNIX")) network.push_back(c.line);
    } else if (c.name == "connect") {
      const bool toX = Contains(c.args, "AF_UNIX") && Contains(c.args, "\"" + xSocket + "\"");
      // glibc asks nscd first when it looks up a user or host name.
      const bool nscd = c.Failed() && Contains(c.args, "\"/var/run/nscd/socket\"");
      if (toX && !c.Failed()) connectedToX = true;
      if (!toX && !nscd) network.push_back(c.line);
    } else if (c.name == "bind" || c.name == "listen") {
      network.push_back(c.line);
    } else if (c.name == "clone" || c.name == "clone3") {
      if (!Contains(c.args, "CLONE_THREAD")) processes.push_back(c.line);
    } else if (c.name == "fork" || c.name == "vfork") {
      processes.push_back(c.line);
    } else if (c.name == "execve" || c.name == "execveat") {
      // The one exec that starts the program under strace.
      if (!programStarted && c.pid == ProgramPid() && !c.Failed()) {
        programStarted = true;
      } else {
        processes.push_back(c.line);
      }
    } else if (!UnderDevOrProc(FirstPath(c.args))) {
      // A failed call changed nothing (Qt, for one, makes sure the runtime
      // directory exists with a mkdir that finds it there).
      (c.Failed() ? attempts : touched).push_back(c.line);
    }
  }
  std::ostringstream counts;
  for (const auto& [name, count] : seen) counts << " " << name << " " << count;
  RecordProperty("calls", counts.str());
  std::cout << "[ calls    ]" << counts.str() << "\n";
  auto list = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
  };
  if (!attempts.empty()) std::cout << "[ attempts ] failed, changing nothing:" << list(attempts) << "\n";
  EXPECT_TRUE(programStarted) << "the trace does not show the program being started";
  EXPECT_TRUE(connectedToX) << "the trace does not show the program connecting to " << xSocket;
  EXPECT_TRUE(touched.empty()) << "the program changed the file system:" << list(touched);
  EXPECT_TRUE(network.empty()) << "the program used sockets other than the X server's:" << list(network);
  EXPECT_TRUE(processes.empty()) << "the program started other processes:" << list(processes);

  // Nothing left behind in its home or runtime directory either.
  for (const fs::path& dir : {homeDir, RuntimeDir()}) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << "the program left files in " << dir.string() << ":" << list(left);
  }
}

}  // namespace
}  // namespace tilvero::e2e
