// Fuzz target: the number writers of both output files against the C
// library's snprintf on the same values:
//   - FormatFixed2 (any bit pattern of a double) and WriteFixed2 against
//     "%.2f", WriteValueField against "~%.2f" for values above 0 and "~0"
//     otherwise;
//   - a rate delta / interval: when RateHundredths has its two decimals,
//     FormatHundredths of them against "%.2f" of the double quotient, as
//     the rows write it; when it declines a delta it should take, the
//     quotient must lie halfway between two hundredths;
//   - FormatDecimal and WriteUInt against "%llu", WriteInt against "%lld",
//     and against "%d" for the 32-bit values the records hold.
//
// Input: records of 20 bytes, as many as the input holds (a shorter last
// one is padded with zero bytes): 8 bytes of a double's bits, 8 bytes of an
// integer (also the rate's delta), 4 bytes of a 32-bit integer (also the
// rate's interval).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/output/decimal_format.h"
#include "convert/output/text_writer.h"
#include "convert/rows/rate_hundredths.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::ExpectSame;

// snprintf of one value.
template <typename T>
std::string Printed(const char* format, T value) {
  char text[convert::kFixed2Room + 8];
  const int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, static_cast<std::size_t>(length));
}

std::string BitsText(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
  return text;
}

void CheckDouble(double value, convert::RecordBuffer& sink) {
  const std::string what = "double " + BitsText(std::bit_cast<std::uint64_t>(value));
  const std::string expected = Printed("%.2f", value);
  char out[convert::kFixed2Room];
  const char* const end = convert::FormatFixed2(value, out);
  ExpectSame(std::string_view(out, static_cast<std::size_t>(end - out)), expected,
             "FormatFixed2 of " + what);
  sink.Clear();
  sink.WriteFixed2(value);
  ExpectSame(sink.view(), expected, "WriteFixed2 of " + what);
  sink.Clear();
  sink.WriteValueField(value);
  ExpectSame(sink.view(), value > 0 ? "~" + expected : std::string("~0"),
             "WriteValueField of " + what);
}

void CheckRate(std::int64_t delta, std::int32_t interval) {
  const convert::RateHundredths rate(interval);
  std::uint64_t hundredths = 0;
  const std::string what =
      "rate " + std::to_string(delta) + " / " + std::to_string(interval);
  if (rate.Get(delta, &hundredths)) {
    char out[convert::kFixed2Room];
    const char* const end = convert::FormatHundredths(hundredths, out);
    const double quotient = static_cast<double>(delta) / static_cast<double>(interval);
    ExpectSame(std::string_view(out, static_cast<std::size_t>(end - out)),
               Printed("%.2f", quotient), what);
    return;
  }
  // Declined although delta and interval are in its range: only a quotient
  // exactly halfway between two hundredths may be declined.
  if (delta >= 1 && delta <= convert::RateHundredths::kMaxDelta && interval >= 1 &&
      interval <= convert::RateHundredths::kMaxInterval) {
    const std::int64_t twice = 200 * delta;
    if (twice % interval != 0 || (twice / interval) % 2 == 0) {
      fuzz_support::Fail(what + ": declined, but not halfway");
    }
  }
}

void CheckIntegers(std::uint64_t wide, std::int32_t narrow,
                   convert::RecordBuffer& sink) {
  char out[24];
  const char* const end = convert::FormatDecimal(wide, out);
  const std::string unsignedText = Printed("%llu", static_cast<unsigned long long>(wide));
  ExpectSame(std::string_view(out, static_cast<std::size_t>(end - out)), unsignedText,
             "FormatDecimal");
  sink.Clear();
  sink.WriteUInt(wide);
  ExpectSame(sink.view(), unsignedText, "WriteUInt");
  sink.Clear();
  sink.WriteInt(static_cast<std::int64_t>(wide));
  ExpectSame(sink.view(), Printed("%lld", static_cast<long long>(wide)), "WriteInt (64 bits)");
  sink.Clear();
  sink.WriteInt(narrow);
  ExpectSame(sink.view(), Printed("%d", static_cast<int>(narrow)), "WriteInt (32 bits)");
  // The hundredths of every rate below 10^18 units, however produced.
  const std::uint64_t hundredths = wide >> 1;
  const char* const hundredthsEnd = convert::FormatHundredths(hundredths, out);
  ExpectSame(std::string_view(out, static_cast<std::size_t>(hundredthsEnd - out)),
             Printed("%llu", static_cast<unsigned long long>(hundredths / 100)) + "." +
                 Printed("%02llu", static_cast<unsigned long long>(hundredths % 100)),
             "FormatHundredths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static convert::RecordBuffer sink;  // its memory is kept between inputs
  fuzz_support::InputBytes input(data, size);
  while (!input.empty()) {
    const double value = std::bit_cast<double>(input.Bits(8));
    const std::uint64_t wide = input.Bits(8);
    const std::int32_t narrow = static_cast<std::int32_t>(input.Bits(4));
    CheckDouble(value, sink);
    CheckRate(static_cast<std::int64_t>(wide), narrow);
    // Also the deltas and intervals of everyday counters, which the raw
    // bits seldom give: up to kMaxDelta, intervals of 1 to 4096 seconds.
    CheckRate(static_cast<std::int64_t>(wide % (convert::RateHundredths::kMaxDelta + 1)),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(narrow) % 4096 + 1));
    CheckIntegers(wide, narrow, sink);
  }
  return 0;
}
