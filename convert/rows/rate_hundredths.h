// The two decimals of a rate, delta / interval, found with integers.
//
// A rate field is "%.2f" of the double quotient delta / interval. For the
// deltas counters usually have, the decimals follow from the exact rational
// quotient alone: the double lies within delta * 2^-53 of it, while a
// rational that is not exactly halfway between two hundredths lies at least
// 1 / (200 * interval) away from the halfway point, so both round alike
// whenever delta < 2^53 / 200. Halfway cases depend on which side of the
// halfway point the double fell and are left to the general formatter.
//
// The division by the interval is a multiplication and a shift (the
// interval stays the same for a whole file), so the fields of a row do not
// wait for a floating-point division to be written.
#ifndef VELM_CONVERT_ROWS_RATE_HUNDREDTHS_H_
#define VELM_CONVERT_ROWS_RATE_HUNDREDTHS_H_

#include <bit>
#include <cstdint>

namespace convert {

class RateHundredths {
 public:
  // Largest interval the integer path takes.
  static constexpr std::int32_t kMaxInterval = 4096;
  // Deltas from 1 up to this one take the integer path: 100 * delta plus
  // half the interval stays below 2^31, so the product with the multiplier
  // fits in 64 bits.
  static constexpr std::int64_t kMaxDelta =
      ((std::int64_t{1} << 31) - 1 - kMaxInterval / 2) / 100;

  RateHundredths() = default;
  // For intervals of 1 to kMaxInterval seconds; any other leaves every
  // rate to the general formatter.
  explicit RateHundredths(std::int32_t interval) {
    if (interval < 1 || interval > kMaxInterval) return;
    divisor_ = static_cast<std::uint64_t>(interval);
    // floor(n / d) == (n * m) >> (31 + l) for every n < 2^31, with
    // l = ceil(log2 d) and m = floor(2^(31 + l) / d) + 1 < 2^32.
    const int l = static_cast<int>(std::bit_width(divisor_ - 1));
    shift_ = 31 + l;
    multiplier_ = ((std::uint64_t{1} << shift_) / divisor_) + 1;
    half_ = divisor_ / 2;
  }

  // For 1 <= delta <= kMaxDelta whose quotient is not halfway between two
  // hundredths: stores in *hundredths the quotient rounded to hundredths as
  // "%.2f" rounds the double delta / interval, and returns true. Returns
  // false for every other delta, and always without a usable interval.
  bool Get(std::int64_t delta, std::uint64_t* hundredths) const {
    if (delta < 1 || delta > kMaxDelta || divisor_ == 0) return false;
    // Rounding half up is floor((100 * delta + floor(d / 2)) / d): one
    // multiplication after the delta, so the text waits on little. (With
    // an odd interval no quotient is halfway; (d - 1) / 2 added rounds up
    // exactly the rests above d / 2.)
    const std::uint64_t n = static_cast<std::uint64_t>(delta) * 100 + half_;
    const std::uint64_t rounded = (n * multiplier_) >> shift_;
    // Halfway (an even interval, and the rest exactly d / 2 makes the sum a
    // multiple of d): the double decides. The check is off the text's path.
    if ((divisor_ & 1) == 0 && n == rounded * divisor_) return false;
    *hundredths = rounded;
    return true;
  }

 private:
  std::uint64_t divisor_ = 0;  // 0: no integer path
  std::uint64_t multiplier_ = 0;
  std::uint64_t half_ = 0;  // floor(divisor_ / 2)
  int shift_ = 0;
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_RATE_HUNDREDTHS_H_
