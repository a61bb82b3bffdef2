/*
 * Waits by polling for a condition, for an acceptable screenshot, or for a screen that has stopped
 * changing. The loops test before they look at the deadline, so a zero timeout still gets one try.
 * A screenshot wait that times out returns the last picture it kept without setting ok.
 */
#include "xdriver/Poll.h"

#include <thread>

#include "xdriver/XClient.h"

namespace tilvero::xdriver {

namespace {
constexpr auto kShotInterval = 20ms;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
}

ShotWait WaitForShot(XClient& x, const std::function<bool(const QImage&)>& accept, std::chrono::milliseconds timeout) {
  ShotWait result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    result.shot = x.GrabRoot();
    ++result.shots;
    if (accept(result.shot)) {
      result.ok = true;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(kShotInterval);
  }
}

ShotWait WaitUntilStill(XClient& x, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  ShotWait result;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + timeout;
  result.shot = x.GrabRoot();
  result.shots = 1;
  auto lastChange = start;
  for (;;) {
    std::this_thread::sleep_for(kShotInterval);
    QImage next = x.GrabRoot();
    ++result.shots;
    const auto now = std::chrono::steady_clock::now();
    if (next != result.shot) {
      result.shot = std::move(next);
      // The quiet time counts from the last difference seen: with 100 ms of quiet and a change
      // noticed at 60 ms, success comes at 160 ms or later.
      lastChange = now;
    } else if (now - lastChange >= quiet) {
      result.ok = true;
      return result;
    }
    if (now >= deadline) return result;
  }
}

}  // namespace tilvero::xdriver
