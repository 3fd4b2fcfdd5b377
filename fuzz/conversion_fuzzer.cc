// Fuzz target: the conversion of one to three in-memory TTP texts through
// the first and the second pass (ConvertDay with a source of day files
// that hands the engine the texts instead of probing 1440 file names),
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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "convert/day_files.h"
#include "convert/driver.h"
#include "convert/ttp/line_reader.h"
#include "fuzz/day_checks.h"

namespace {

// The fuzzed day's texts as the day's files, each read from memory in
// blocks of a chosen size.
class MemoryDayFiles final : public convert::DayFileSource {
 public:
  MemoryDayFiles(const day_checks::FuzzDay& day, std::size_t blockSize)
      : day_(day), blockSize_(blockSize) {}

  bool Open(int index, convert::LineReader& reader) override {
    for (std::size_t i = 0; i < day_.files.size(); ++i) {
      if (day_.indices[i] != index) continue;
      reader.OpenMemory(day_.files[i], blockSize_);
      return true;
    }
    return false;
  }
  // Only the texts' indices.
  int NextCandidate(int index) override {
    int next = convert::kTtpFilesPerDay;
    for (std::size_t i = 0; i < day_.files.size(); ++i) {
      if (day_.indices[i] >= index && day_.indices[i] < next) next = day_.indices[i];
    }
    return next;
  }
  // The texts are in memory: blocks are copied from them on demand.
  bool ReadingAheadPays() const override { return false; }

 private:
  const day_checks::FuzzDay& day_;
  const std::size_t blockSize_;
};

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
  MemoryDayFiles files(day, convert::BlockReader::kBlockSize);
  const Outputs first = ConvertAndCollect(
      day, work, [&] { return convert::ConvertDay(request, files); });
  CheckOutputs(day, work, first);

  if (day.twice) {
    request.workerThreads = 1;
    MemoryDayFiles smallBlocks(day, 1 + size % 61);
    CheckSame(first,
              ConvertAndCollect(day, work,
                                [&] { return convert::ConvertDay(request, smallBlocks); }),
              "a worker thread, small blocks");
  }
  return 0;
}
