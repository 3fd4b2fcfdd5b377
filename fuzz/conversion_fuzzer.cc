// Fuzz target: the conversion of one to three in-memory TTP texts through
// the first and the second pass (ConvertDay with the in-memory day source
// the tests use, which hands the engine the texts instead of probing 1440
// file names),
// with the checks of what must hold for any input on both output files
// (day_checks.h, which also gives the input's layout; the whole-conversion
// target convert_fuzzer.cc shares both, so each takes the other's seeds).
//
// Built without AddressSanitizer (the fuzz-fast preset), where it runs many
// times faster; fuzz/run_fuzz.sh replays every input it keeps under the
// AddressSanitizer build.
//
// The first conversion evaluates the rows on the reading thread alone and
// reads the texts in the usual blocks. "Convert twice" converts again with
// a worker thread and blocks of 1 to 61 bytes, and requires the same
// result and bytes: neither may change what is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "convert/driver.h"
#include "convert/ttp/block_reader.h"
#include "fuzz/day_checks.h"
#include "tests/convert/memory_day_files.h"

namespace {

// The fuzzed day's texts as the day's files (the tests' in-memory day
// source), each read from memory in blocks of `blockSize` bytes.
convert::MemoryDay MemoryDayOf(const day_checks::FuzzDay& day, std::size_t blockSize) {
  convert::DayTexts texts;
  for (std::size_t i = 0; i < day.files.size(); ++i) {
    texts.emplace_back(day.indices[i], std::string(day.files[i]));
  }
  return convert::MemoryDay(std::move(texts), blockSize);
}

}  // namespace

// Each conversion takes megabyte buffers and gives them back at its end.
// glibc would hand that memory back to the system every time and fault it
// in afresh at the next input, about a tenth of the target's time: keep it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most glibc takes
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace day_checks;
  if (size == 0) return 0;
  Workspace& work = Work();
  const FuzzDay day = ParseDay(data, size);

  convert::ConversionRequest request = DayRequest(day, work);
  request.workerThreads = 0;
  convert::MemoryDay files = MemoryDayOf(day, convert::BlockReader::kBlockSize);
  const Outputs first = ConvertAndCollect(
      day, work, [&] { return convert::ConvertDay(request, files); });
  CheckOutputs(day, work, first);

  if (day.twice) {
    request.workerThreads = 1;
    convert::MemoryDay smallBlocks = MemoryDayOf(day, 1 + size % 61);
    CheckSame(first,
              ConvertAndCollect(day, work,
                                [&] { return convert::ConvertDay(request, smallBlocks); }),
              "a worker thread, small blocks");
  }
  return 0;
}
