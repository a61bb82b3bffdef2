#pragma once
// The two controls the shuffle switch works on: the shuffle timer's
// Interval (1 = shuffling, 0 = off; the switch keeps its state there and
// nowhere else) and the caption of the button that flips it.

#include <cstdint>
#include <string_view>

namespace tilvero {

class ShuffleSwitch {
 public:
  virtual ~ShuffleSwitch() = default;
  virtual int32_t ShuffleInterval() const = 0;
  virtual void SetShuffleInterval(int32_t milliseconds) = 0;
  virtual void SetShuffleCaption(std::string_view utf8) = 0;
};

}  // namespace tilvero
