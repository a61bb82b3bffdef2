// Taking the screen where X11 shared memory is missing, switched off or
// easily confused: a server without the MIT-SHM extension (what untrusted
// ssh -X forwarding and some VNC servers give), shared memory switched off
// by the user, the program in an IPC namespace of its own, and segments
// named by System V id where the id names another segment on the server's
// side. In every case the puzzle opens with every tile showing the screen
// under it, plays, and Escape ends it with status 0; the program (the
// hooked build, tracing) tells which way it took the screen.
//
// And the program on the second of two X screens (DISPLAY=:N.1), each a
// desktop with a root window of its own: it reads its own screen, through
// shared memory, and asks its own screen's window manager for full screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "PuzzleFixture.h"

namespace tilvero::e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The program in a fresh IPC namespace of its own (as root); unshare stays
// as its parent and passes on its exit status.
const std::vector<std::string> kPrivateIpc = {"unshare", "--ipc", "--fork", "--kill-child"};

struct CaptureCase {
  const char* name;
  std::vector<std::string> serverArgs;
  // The server in an IPC namespace of its own, holding decoy segments with
  // the ids the program's fresh namespace hands out first.
  bool serverWithDecoys;
  std::vector<std::string> programWrapper;
  Env env;
  const char* way;  // how the program should have taken the screen
  friend void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.name; }
};

const CaptureCase kCases[] = {
    {"SharedMemoryByFileDescriptor", {}, false, {}, {}, "shm-fd"},
    {"ServerWithoutMitShm", {"-extension", "MIT-SHM"}, false, {}, {}, "toolkit"},
    {"QtX11NoMitShm", {}, false, {}, {{"QT_X11_NO_MITSHM", "1"}}, "toolkit"},
    {"QtXcbNoMitShm", {}, false, {}, {{"QT_XCB_NO_MITSHM", "1"}}, "toolkit"},
    {"PrivateIpcNamespace", {}, false, kPrivateIpc, {}, "shm-fd"},
    {"SegmentIds", {}, false, {}, {{"TILVERO_TEST_SHM", "id"}}, "shm-id"},
    {"SegmentIdsNamingDecoysOnTheServer", {}, true, kPrivateIpc, {{"TILVERO_TEST_SHM", "id"}}, "toolkit"},
};

// Decoys: enough to cover the first ids of a fresh namespace, each as large
// as the screen so that a server writing the screen into one would succeed.
constexpr int kDecoys = 6;
constexpr unsigned char kDecoyByte = 0xA5;

// Runs `job` in a child process that has joined the IPC namespace of
// `pid`; the job's result, or -1 when the namespace cannot be joined.
int InIpcNamespaceOf(pid_t pid, const std::function<int()>& job) {
  const std::string path = "/proc/" + std::to_string(pid) + "/ns/ipc";
  const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (setns(ns, CLONE_NEWIPC) != 0) _exit(255);
    _exit(job());
  }
  close(ns);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

std::string DescribeBits(int bits) {
  std::string out;
  for (int i = 0; i < kDecoys; ++i) {
    if (bits & (1 << i)) out += (out.empty() ? "" : ", ") + std::to_string(i);
  }
  return out.empty() ? "none" : out;
}

class CaptureTest : public PuzzleTest {
 protected:
  // The last "tilvero-capture <way>" line of the program's output.
  std::string CaptureWay() {
    std::string way;
    xdriver::WaitUntil(
        [&] {
          std::ifstream log(Program().LogPath());
          std::string line;
          while (std::getline(log, line)) {
            if (line.rfind("tilvero-capture ", 0) == 0) way = line.substr(16);
          }
          return !way.empty();
        },
        kPatience);
    return way;
  }

  // Escape, with the window focused, ends the program with status 0.
  void EscapeEndsIt() {
    ExpectExit();
    X().Focus(Window().id);
    X().TapEscape();
    const auto status = Program().WaitFor(kPatience);
    ASSERT_TRUE(status.has_value()) << "the program still runs 20 s after Escape";
    EXPECT_TRUE(status->Success()) << "the program " << status->Describe() << "\n" << Program().LogTail();
  }
};

class UnusualX11 : public CaptureTest, public ::testing::WithParamInterface<CaptureCase> {
 protected:
  // Fills the server's fresh namespace with segments 0, 1, ... of the
  // screen's size, owned by us (root, as the program), full of one byte.
  void PlantDecoys(size_t bytes) {
    const int made = InIpcNamespaceOf(ServerPid(), [bytes] {
      for (int i = 0; i < kDecoys; ++i) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id != i) return i;
        void* memory = shmat(id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) return i;
        std::memset(memory, kDecoyByte, bytes);
        shmdt(memory);
      }
      return kDecoys;
    });
    ASSERT_EQ(made, kDecoys) << "could not make the decoy segments in the server's IPC namespace";
  }

  // Which decoys the server attached (bit i for decoy i), and whether any
  // of them changed; -1 when they cannot be read.
  int DecoysAttached(size_t bytes, bool& changed) {
    const pid_t server = ServerPid();
    const int result = InIpcNamespaceOf(server, [bytes, server] {
      int attached = 0;
      bool touched = false;
      for (int i = 0; i < kDecoys; ++i) {
        shmid_ds info{};
        if (shmctl(i, IPC_STAT, &info) != 0) return 254;
        if (info.shm_lpid == server) attached |= 1 << i;
        auto* memory = static_cast<const unsigned char*>(shmat(i, nullptr, SHM_RDONLY));
        if (memory == reinterpret_cast<const unsigned char*>(-1)) return 254;
        for (size_t at = 0; at < bytes && !touched; ++at) touched = memory[at] != kDecoyByte;
        shmdt(memory);
      }
      return attached | (touched ? 128 : 0);
    });
    if (result < 0 || result == 254) return -1;
    changed = (result & 128) != 0;
    return result & 127;
  }
};

TEST_P(UnusualX11, OpensWithTheScreenPlaysAndLeaves) {
  const CaptureCase& c = GetParam();
  LaunchOptions options;
  options.hooked = true;
  options.server.args = c.serverArgs;
  if (c.serverWithDecoys) options.server.wrapper = {"unshare", "--ipc"};
  options.wrapper = c.programWrapper;
  options.env = c.env;
  options.env.emplace_back("TILVERO_TEST_TRACE", "1");
  const size_t screenBytes =
      static_cast<size_t>(options.screen.width()) * static_cast<size_t>(options.screen.height()) * 4;

  ASSERT_NO_FATAL_FAILURE(StartDisplay(options));
  if (c.serverWithDecoys) {
    ASSERT_NO_FATAL_FAILURE(PlantDecoys(screenBytes));
  }
  ASSERT_NO_FATAL_FAILURE(StartProgram(options));
  ASSERT_NO_FATAL_FAILURE(WaitForPuzzle());
  SCOPED_TRACE("grid " + Layout().Describe());

  ExpectOpeningBoard();
  EXPECT_EQ(CaptureWay(), c.way) << "the program took the screen another way than expected";
  if (c.serverWithDecoys) {
    bool changed = false;
    const int attached = DecoysAttached(screenBytes, changed);
    ASSERT_GE(attached, 0) << "cannot read the decoy segments";
    std::cout << "[ decoys   ] the server attached decoys " << DescribeBits(attached) << "\n";
    // The program's id named a decoy on the server's side: it was attached
    // there, found not to be ours, and left as it was.
    EXPECT_NE(attached, 0) << "the server attached none of the decoys: the case tests nothing";
    EXPECT_FALSE(changed) << "a decoy segment was written into (attached: " << attached << ")";
  }

  X().Click(Layout().CellCentre(1));
  WaitForBoard(xdriver::AfterMove(xdriver::HomeBoard(Layout()), 1), "after clicking tile 1");

  EscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Servers, UnusualX11, ::testing::ValuesIn(kCases), tilvero::testing::CaseName());

struct SecondScreenCase {
  const char* name;
  const char* firstScreen;  // X screen 0; the program runs on screen 1
  bool windowManager;       // openbox on screen 1
  friend void PrintTo(const SecondScreenCase& c, std::ostream* out) { *out << c.name; }
};

// Screen 0 smaller than the program's: its root cannot give the program's
// screen at all. Larger: it could, but shows another picture (Xvfb's
// pattern, not the test picture).
const SecondScreenCase kSecondScreenCases[] = {
    {"BesideASmallerFirst", "640x480", false},
    {"BesideALargerFirst", "1600x1200", false},
    {"UnderAWindowManager", "640x480", true},
};

class OnTheSecondXScreen : public CaptureTest, public ::testing::WithParamInterface<SecondScreenCase> {};

TEST_P(OnTheSecondXScreen, ReadsItsOwnScreen) {
  const SecondScreenCase& c = GetParam();
  LaunchOptions options;
  options.hooked = true;
  options.windowManager = c.windowManager;
  options.server.screensBefore = {c.firstScreen};
  options.env.emplace_back("TILVERO_TEST_TRACE", "1");
  ASSERT_NO_FATAL_FAILURE(Launch(options));
  ASSERT_EQ(Display().substr(Display().size() - 2), ".1") << "the test's screen is not X screen 1: " << Display();
  SCOPED_TRACE("grid " + Layout().Describe());

  // Every tile shows the test picture on screen 1 beneath it.
  ExpectOpeningBoard();
  EXPECT_EQ(CaptureWay(), "shm-fd") << "the program did not read its screen through shared memory";
  if (c.windowManager) {
    // Full screen, as openbox gives it: exactly the screen, no frame.
    const auto w = X().Describe(Window().id);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->geometry, QRect(QPoint(0, 0), options.screen)) << "the puzzle did not ask for full screen";
    EXPECT_EQ(w->frameGeometry, w->geometry) << "openbox put a frame around the window";
  }

  EscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Servers, OnTheSecondXScreen, ::testing::ValuesIn(kSecondScreenCases),
                         tilvero::testing::CaseName());

}  // namespace
}  // namespace tilvero::e2e
