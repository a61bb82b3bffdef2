#pragma once
// Integer arithmetic that never wraps: every result is computed wide and
// must fit the width of the variable that receives it, else the program's
// overflow error is raised. Operands are at most 32 bits, so 64-bit
// intermediates are exact.

#include <cmath>
#include <cstdint>
#include <limits>

#include "RunTimeError.h"

namespace tilvero {

template <class T>
T Fit(int64_t value) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) RaiseOverflow();
  return static_cast<T>(value);
}

template <class T>
T Add(T a, T b) {
  return Fit<T>(int64_t{a} + int64_t{b});
}

template <class T>
T Sub(T a, T b) {
  return Fit<T>(int64_t{a} - int64_t{b});
}

template <class T>
T Mul(T a, T b) {
  return Fit<T>(int64_t{a} * int64_t{b});
}

template <class T>
T Abs(T a) {
  return Fit<T>(a < 0 ? -int64_t{a} : int64_t{a});
}

// Integer division that drops the remainder; a zero divisor is the
// division-by-zero error of the same table.
inline int32_t Div(int32_t a, int32_t b) {
  if (b == 0) throw RunTimeError(11, "Division by zero");
  return Fit<int32_t>(int64_t{a} / b);
}

inline int32_t Mod(int32_t a, int32_t b) {
  if (b == 0) throw RunTimeError(11, "Division by zero");
  return static_cast<int32_t>(int64_t{a} % b);
}

// A floating value becomes an integer by rounding to the nearest whole
// number, halves to even. NaN and values out of range overflow.
template <class T>
T Round(double value) {
  if (!std::isfinite(value)) RaiseOverflow();
  const double below = std::floor(value);
  const double fraction = value - below;
  double whole = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) whole = below + 1.0;
  if (whole < static_cast<double>(std::numeric_limits<T>::min()) ||
      whole > static_cast<double>(std::numeric_limits<T>::max()))
    RaiseOverflow();
  return static_cast<T>(whole);
}

}  // namespace tilvero
