#pragma once
// The startup notification messages broadcast on an X display's root
// window, read as they come by a thread of their own, each with when it
// came. Launchers and window managers use them for the desktop's
// "starting" state (a busy pointer, a bouncing icon).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tilvero::e2e {

class StartupMessages {
 public:
  explicit StartupMessages(const std::string& display);
  ~StartupMessages();
  StartupMessages(const StartupMessages&) = delete;
  StartupMessages& operator=(const StartupMessages&) = delete;

  bool Open() const;

  struct Message {
    std::string text;  // e.g. "remove: ID=…"
    int64_t cameAt;    // ns of CLOCK_MONOTONIC
  };

  // What has come so far.
  std::vector<Message> Read() const;
  // The same, one message a line, for a failure message.
  std::string All() const;

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace tilvero::e2e
