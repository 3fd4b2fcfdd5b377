// Fuzz target: the reading of numbers against the C library on the same
// bytes: ScanfIntegerValue and ScanfLongLongValue against sscanf "%lli",
// ScanfIntValue against "%i" into an int, AtoiValue against atoi; and the
// row loop's inline reading (ScanRowField) against ScanfIntegerValue on
// a field that ends exactly where the input's memory ends, so that its
// eight-byte loads are checked not to read beyond it.
//
// Input: the field's bytes. The library sees them up to their first NUL
// byte (a C string); the program's readers see the same text.
//
// One difference is intended and passed over: a number beyond the signed
// 64-bit range, where the C library here saturates (and reports ERANGE)
// and the program wraps modulo 2^64 (2^32 for atoi's int) on every
// platform, so that all builds write the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/ttp/number_scan.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::Escaped;
using fuzz_support::Fail;

void ExpectEqual(std::uint64_t got, std::uint64_t expected, const char* what,
                 std::string_view text) {
  if (got != expected) {
    Fail(std::string(what) + " of \"" + Escaped(text) + "\": " +
         std::to_string(got) + ", the C library " + std::to_string(expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view text = fuzz_support::UpToNul(bytes);
  const std::string cText(text);

  // The inline reading on the whole input, up to the end of its memory.
  const char* const begin = reinterpret_cast<const char*>(data);
  const char* const end = begin + size;
  const char* resume = nullptr;
  const std::uint64_t inlineValue = convert::ScanRowField(begin, end, &resume);
  ExpectEqual(inlineValue, convert::ScanfIntegerValue(bytes), "ScanRowField", bytes);
  if (resume < begin || resume > end) Fail("ScanRowField: resume point outside the field");
  if (std::string_view(begin, static_cast<std::size_t>(resume - begin)).find(',') !=
      std::string_view::npos) {
    Fail("ScanRowField: resume point beyond a comma in \"" + Escaped(bytes) + "\"");
  }

  long long wide = 0;
  errno = 0;
  std::sscanf(cText.c_str(), "%lli", &wide);
  if (errno != ERANGE) {
    ExpectEqual(convert::ScanfIntegerValue(text), static_cast<std::uint64_t>(wide),
                "ScanfIntegerValue (%lli)", text);
    ExpectEqual(static_cast<std::uint64_t>(convert::ScanfLongLongValue(text)),
                static_cast<std::uint64_t>(wide), "ScanfLongLongValue (%lli)", text);
  }

  int narrow = 0;
  errno = 0;
  std::sscanf(cText.c_str(), "%i", &narrow);
  if (errno != ERANGE) {
    ExpectEqual(convert::ScanfIntValue(text), static_cast<std::uint32_t>(narrow),
                "ScanfIntValue (%i)", text);
  }

  errno = 0;
  const int atoiValue = std::atoi(cText.c_str());
  if (errno != ERANGE) {
    ExpectEqual(static_cast<std::uint32_t>(convert::AtoiValue(text)),
                static_cast<std::uint32_t>(atoiValue), "AtoiValue (atoi)", text);
  }
  return 0;
}
