/*
 * Checks that integer arithmetic and rounding raise numbered run-time errors, 6 for overflow and
 * 11 for division by zero, where a result does not fit. ErrorOf turns each throw into its number
 * for comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Checked.h"

namespace tilvero {
namespace {

// Gives 0 when nothing is thrown; exceptions of other types pass through.
int ErrorOf(auto&& f) {
  try {
    f();
  } catch (const RunTimeError& e) {
    return e.Number();
  }
  return 0;
}

TEST(Checked, ArithmeticRaisesOverflowInsteadOfWrapping) {
  constexpr int32_t max32 = std::numeric_limits<int32_t>::max(), min32 = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(ErrorOf([] { Add<int16_t>(32767, 1); }), 6);
  EXPECT_EQ(ErrorOf([] { Sub<int16_t>(-32768, 1); }), 6);
  EXPECT_EQ(ErrorOf([&] { Add<int32_t>(max32, 1); }), 6);
  EXPECT_EQ(ErrorOf([&] { Sub<int32_t>(min32, 400); }), 6);
  // The magnitude of the minimum, 2147483648, is one more than the maximum.
  EXPECT_EQ(ErrorOf([&] { Abs<int32_t>(min32); }), 6);
  EXPECT_EQ(ErrorOf([&] { Mul<int32_t>(max32, 2); }), 6);
  EXPECT_EQ(ErrorOf([] { Fit<int16_t>(40000); }), 6);
  EXPECT_EQ(ErrorOf([] { Div(5, 0); }), 11);
  EXPECT_EQ(Add<int16_t>(32766, 1), 32767);
  EXPECT_EQ(Abs<int32_t>(-max32), max32);
}

TEST(Checked, RoundingGoesToNearestWithHalvesToEven) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.5, 0},  {1.5, 2},  {2.5, 2},       {-0.5, 0},        {-1.5, -2},     {-2.5, -2},
               {2.49, 2}, {2.51, 3}, {5122.5, 5122}, {20490.0, 20490}, {1024.4, 1024}, {-7.6, -8}};
  for (const auto& c : cases) EXPECT_EQ(Round<int32_t>(c.in), c.out) << c.in;
}

TEST(Checked, RoundingOutOfRangeOrNotANumberOverflows) {
  EXPECT_EQ(ErrorOf([] { Round<int32_t>(3e9); }), 6);
  // The half goes to the even neighbour, 32768, which is past the 16-bit maximum; 32766.5 below
  // goes down to 32766 and fits.
  EXPECT_EQ(ErrorOf([] { Round<int16_t>(32767.5); }), 6);
  EXPECT_EQ(ErrorOf([] { Round<int32_t>(std::numeric_limits<double>::quiet_NaN()); }), 6);
  EXPECT_EQ(Round<int16_t>(32766.5), 32766);
}

}  // namespace
}  // namespace tilvero
