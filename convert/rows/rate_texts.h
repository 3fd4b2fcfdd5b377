// The written rates of small counter deltas, worked out once per interval.
//
// Most counters move by a few thousand or less between two samples, and
// the text of their rate depends on nothing but the delta and the interval,
// which stays the same for a whole file. A table of those texts, indexed by
// the delta, turns the writing of such a rate into one load and one store,
// instead of a chain of multiplications every field would wait on.
//
// Thread safety: a RateTexts never changes once made, so any number of
// threads may read it. RateTextCache belongs to the reading thread; the
// tables it hands out are shared, and stay alive as long as a chunk of rows
// still holds one, whatever the cache has moved on to.
#ifndef VELM_CONVERT_ROWS_RATE_TEXTS_H_
#define VELM_CONVERT_ROWS_RATE_TEXTS_H_

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace convert {

class RateTexts {
 public:
  // Deltas from 0 to kCount - 1 are in the table. Their rates stay below
  // kCount even at an interval of one second, so every text ("16383.00")
  // fits in eight bytes.
  static constexpr std::int64_t kCount = std::int64_t{1} << 14;

  // The texts for an interval of `intervalSeconds`: for each delta, what
  // the rate field of a counter that moved by it holds after its '~' ("0"
  // for 0, as every zero value is written). An interval off the integer
  // path of RateHundredths gives a table of no texts but that one.
  explicit RateTexts(std::int32_t intervalSeconds);

  // The text of the rate of `delta` (0 to kCount - 1), its characters
  // from the lowest byte of the word up and zero bytes after them; 0 when
  // the rate must be worked out from the double (a quotient exactly halfway
  // between two hundredths, or no usable interval).
  std::uint64_t Get(std::int64_t delta) const {
    return texts_[static_cast<std::size_t>(delta)];
  }

  // Number of characters of a text Get returned (not 0).
  static int Length(std::uint64_t text) {
    return (static_cast<int>(std::bit_width(text)) + 7) >> 3;
  }

 private:
  std::vector<std::uint64_t> texts_;
};

// The table of the interval last asked for, made again only when the
// interval changes, and only once many blocks have asked for it: making
// it costs about as much as writing a few thousand rates, which a small
// day never pays back.
class RateTextCache {
 public:
  // Blocks of one interval that go without a table before it is made: a
  // day of a few files of 1440 writes fewer, a larger one pays it back.
  static constexpr int kBlocksWithoutTable = 256;

  // The texts for `intervalSeconds`, for a block whose rates are written;
  // null while too few blocks have asked for this interval (the rates are
  // then worked out field by field, to the same text).
  std::shared_ptr<const RateTexts> For(std::int32_t intervalSeconds);

 private:
  std::int32_t interval_ = 0;
  int asked_ = 0;  // blocks that asked for interval_ without a table
  std::shared_ptr<const RateTexts> texts_;
};

}  // namespace convert

#endif  // VELM_CONVERT_ROWS_RATE_TEXTS_H_
