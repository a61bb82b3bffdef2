#pragma once
// Waiting for something to show on the screen: poll, never sleep blindly.

#include <QImage>
#include <chrono>
#include <functional>

namespace tilvero::xdriver {

class XClient;

using namespace std::chrono_literals;

// Calls `done` every `interval` until it returns true (then true) or
// `timeout` has passed (then false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = 25ms);

struct ShotWait {
  bool ok = false;  // the wait ended because the condition held
  QImage shot;      // the screenshot that satisfied it, or the last one taken
  int shots = 0;    // how many screenshots were taken
};

// Takes screenshots until `accept` holds for one.
ShotWait WaitForShot(XClient& x, const std::function<bool(const QImage&)>& accept, std::chrono::milliseconds timeout);

// Takes screenshots until the screen has not changed for `quiet`.
ShotWait WaitUntilStill(XClient& x, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

}  // namespace tilvero::xdriver
