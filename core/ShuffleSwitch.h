#pragma once
// The two controls the shuffle switch works on: whether the shuffle timer
// runs (the switch keeps its state there and nowhere else) and the caption
// of the button that flips it.

#include <string_view>

namespace tilvero {

class ShuffleSwitch {
 public:
  virtual ~ShuffleSwitch() = default;
  virtual bool Shuffling() const = 0;
  virtual void SetShuffling(bool on) = 0;
  virtual void SetShuffleCaption(std::string_view utf8) = 0;
};

}  // namespace tilvero
