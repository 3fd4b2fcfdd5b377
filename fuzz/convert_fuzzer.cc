// Fuzz target: a whole conversion (ProcessEMCttp) of a day made of one to
// three TTP files taken from the input and written to disk, found by the
// program's own search of the day's 1440 file names, with both output
// files, and checks of what must hold for any input (day_checks.h, which
// also gives the input's layout). The in-memory conversion target
// (conversion_fuzzer.cc) runs far faster; this one adds the files, their
// names and the search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "convert/conversion.h"
#include "fuzz/day_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace day_checks;
  if (size == 0) return 0;
  Workspace& work = Work();
  const FuzzDay day = ParseDay(data, size);

  std::vector<fs::path> written;
  for (std::size_t k = 0; k < day.files.size(); ++k) {
    written.push_back(work.interval /
                      (day.date + "_" + std::to_string(day.indices[k]) + ".ttp"));
    WriteAll(written.back(), day.files[k]);
  }

  const convert::ConversionRequest request = DayRequest(day, work);
  auto convertDay = [&] { return convert::ProcessEMCttp(request); };
  const Outputs first = ConvertAndCollect(day, work, convertDay);
  CheckOutputs(day, work, first);
  if (day.twice) CheckSame(first, ConvertAndCollect(day, work, convertDay), "again");

  std::error_code ec;
  for (const fs::path& path : written) fs::remove(path, ec);
  return 0;
}
