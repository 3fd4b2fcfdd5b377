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
  // Deltas from 1 up to this one take the integer path: 100 * delta stays
  // below 2^31, so the product with the multiplier fits in 64 bits.
  static constexpr std::int64_t kMaxDelta = ((std::int64_t{1} << 31) - 1) / 100;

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
  }

  // For 1 <= delta <= kMaxDelta whose quotient is not halfway between two
  // hundredths: stores in *hundredths the quotient rounded to hundredths as
  // "%.2f" rounds the double delta / interval, and returns true. Returns
  // false for every other delta, and always without a usable interval.
  bool Get(std::int64_t delta, std::uint64_t* hundredths) const {
    if (delta < 1 || delta > kMaxDelta || divisor_ == 0) return false;
    const std::uint64_t n = static_cast<std::uint64_t>(delta) * 100;
    const std::uint64_t q = (n * multiplier_) >> shift_;
    const std::uint64_t twiceRest = 2 * (n - q * divisor_);
    if (twiceRest == divisor_) return false;  // halfway: the double decides
    *hundredths = q + (twiceRest > divisor_ ? 1 : 0);
    return true;
  }

 private:
  std::uint64_t divisor_ = 0;  // 0: no integer path
  std::uint64_t multiplier_ = 0;
  int shift_ = 0;
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_RATE_HUNDREDTHS_H_
