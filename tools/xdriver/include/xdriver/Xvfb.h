#pragma once
// A private X server (Xvfb) with one screen of the given size and 24-bit
// colour (or more X screens, the test's the last). It picks a free display
// number itself and is stopped when this object goes away.

#include <memory>
#include <string>
#include <vector>

#include "xdriver/Process.h"

namespace tilvero::xdriver {

// More than the screen: arguments after the usual ones (e.g. "-extension",
// "MIT-SHM" for a server without shared memory), and a command the server
// is run through (e.g. "unshare", "--ipc"), the server's name appended.
// X screens before the test's own, as "WIDTHxHEIGHT" (24-bit colour too):
// the server runs them as screens 0, 1, ... and the test's screen after
// them, which Display() then names (":3.1" after one).
struct XvfbExtras {
  std::vector<std::string> args;
  std::vector<std::string> wrapper;
  std::vector<std::string> screensBefore;
};

class Xvfb {
 public:
  // Throws std::runtime_error when the server does not come up within 20 s.
  // Its output goes to `logPath` (nowhere when empty).
  Xvfb(int width, int height, const std::string& logPath = {}, const XvfbExtras& extras = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& Display() const { return display_; }  // e.g. ":3", or ":3.1"
  int Width() const { return width_; }
  int Height() const { return height_; }
  Process& Server() { return *process_; }

 private:
  int width_;
  int height_;
  std::string display_;
  std::unique_ptr<Process> process_;
};

}  // namespace tilvero::xdriver
