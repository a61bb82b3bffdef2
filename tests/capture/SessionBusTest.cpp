// Whether the session's bus is found without launching one: through the
// variable, or at libdbus's default place, $XDG_RUNTIME_DIR/bus.

#include "SessionBus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "CaseName.h"

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;

// What lies at $XDG_RUNTIME_DIR/bus.
enum class AtBus { Nothing, Socket, RegularFile, LinkToSocket };

// One placement of the two sources: the address passed in, and what lies in the runtime directory.
// The expected result depends on both.
struct BusCase {
  const char* name;
  const char* address;  // DBUS_SESSION_BUS_ADDRESS; null: unset
  // When false, the test passes null as the runtime directory, though the temporary directory
  // still exists.
  bool runtimeDirSet;
  AtBus atBus;
  bool found;
};

// A non-empty address is enough by itself: its path does not exist, yet the bus counts as found.
// An empty address behaves like an unset one, so the socket decides.
const BusCase kCases[] = {
    {"AddressSet", "unix:path=/nonexistent/bus", false, AtBus::Nothing, true},
    {"AddressSetAndBusSocket", "unix:path=/nonexistent/bus", true, AtBus::Socket, true},
    {"NoAddressNoRuntimeDir", nullptr, false, AtBus::Nothing, false},
    {"NoAddressNothingInRuntimeDir", nullptr, true, AtBus::Nothing, false},
    {"NoAddressBusSocket", nullptr, true, AtBus::Socket, true},
    {"EmptyAddressBusSocket", "", true, AtBus::Socket, true},
    {"EmptyAddressNothingInRuntimeDir", "", true, AtBus::Nothing, false},
    {"NoAddressBusIsAFile", nullptr, true, AtBus::RegularFile, false},
    {"NoAddressBusIsALinkToASocket", nullptr, true, AtBus::LinkToSocket, false},
};

class SessionBus : public ::testing::TestWithParam<BusCase> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tilvero-bus.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code, a failed removal is ignored instead of throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Listens on a Unix socket at `path`, as a bus daemon does.
  void MakeSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the terminating null fits in the fixed-size sun_path that strcpy
    // fills.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // bind creates the socket's file, which outlasts the close of the descriptor, so the entry is
    // still there for the lookup.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
  }

  fs::path dir_;
};

TEST_P(SessionBus, IsFoundOnlyWhereLibdbusWouldFindIt) {
  const BusCase& c = GetParam();
  switch (c.atBus) {
    case AtBus::Nothing:
      break;
    case AtBus::Socket:
      // An ASSERT inside the helper only returns from the helper; this wrapper ends the test as
      // well.
      ASSERT_NO_FATAL_FAILURE(MakeSocket(dir_ / "bus"));
      break;
    case AtBus::RegularFile:
      // The temporary stream is closed at the end of the statement, so the file is complete before
      // the lookup.
      std::ofstream(dir_ / "bus") << "not a socket";
      break;
    case AtBus::LinkToSocket:
      // The link points to a real socket, so only its being a link can account for the refusal.
      ASSERT_NO_FATAL_FAILURE(MakeSocket(dir_ / "real-bus"));
      fs::create_symlink(dir_ / "real-bus", dir_ / "bus");
      break;
  }
  EXPECT_EQ(SessionBusFound(c.address, c.runtimeDirSet ? dir_.c_str() : nullptr), c.found);
}

INSTANTIATE_TEST_SUITE_P(Places, SessionBus, ::testing::ValuesIn(kCases), CaseName());

// Sets or removes an environment variable for the test's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Copied, because the string getenv returns may be changed by the setenv or unsetenv below.
    if (old != nullptr) old_ = old;
    hadOld_ = old != nullptr;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (hadOld_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive this
  // object.
  const char* name_;
  std::string old_;
  // Tells a variable that was set but empty from one that was unset, so each is restored as it
  // was.
  bool hadOld_ = false;
};

// The process's own variables are the ones read.
TEST(SessionBusFromEnvironment, ReadsTheVariables) {
  char pattern[] = "/tmp/tilvero-bus.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  {
    // Points away from the real runtime directory, so a bus of the desktop running the test cannot
    // be found.
    ScopedEnv runtime("XDG_RUNTIME_DIR", pattern);  // nothing named bus there
    {
      // This inner scope puts the old address back before the next one is set.
      ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
      EXPECT_FALSE(SessionBusFound());
    }
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_TRUE(SessionBusFound());
  }
  ::rmdir(pattern);
}

}  // namespace
}  // namespace tilvero::testing
