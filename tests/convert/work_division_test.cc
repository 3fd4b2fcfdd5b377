// What the division of a conversion's work over threads could break: the
// first pass evaluates the rows of each share of the instances on its own
// task and puts the records back in row order, and the second pass scans
// files ahead on several threads. With no thread beside the conversion's
// own, every row is evaluated in file order by one task; with 1, 3 and 7
// the work is divided. Every such conversion must write the same bytes,
// on days shaped to catch a row handed to the wrong share or put back in
// the wrong place.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/day_files.h"
#include "convert/driver.h"
#include "tests/convert/memory_day.h"
#include "tests/test_support.h"
#include "tools/generator/options.h"

namespace convert {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

// Removes from `text` the rows of the instance `key` (lines that start
// with it and a comma): the `first`-th such row on (0: the first), up to
// `count` of them.
void DropRows(std::string& text, std::string_view key, int first, int count) {
  const std::string head = "\n" + std::string(key) + ",";
  std::size_t at = 0;
  int seen = 0;
  while ((at = text.find(head, at)) != std::string::npos) {
    if (seen++ >= first && count-- > 0) {
      const std::size_t end = text.find('\n', at + 1);
      text.erase(at + 1, end - at);
      continue;
    }
    ++at;
  }
}

// The key of the `n`-th row (from 0) of the first Devices block of
// `text` whose first value is not 0 (a Devices row of 0 is passed over).
std::string DeviceKey(const std::string& text, int n) {
  std::size_t at = text.find('\n', text.find("Devices, "));
  for (;;) {
    const std::size_t end = text.find('\n', at + 1);
    const std::string row = text.substr(at + 1, end - at - 1);
    at = end;
    const std::size_t comma = row.find(',');
    if (row.compare(comma + 1, 2, "0,") == 0) continue;
    if (n-- == 0) return row.substr(0, comma);
  }
}

// The id of the category `name` in the META records of `cpc`.
std::string CategoryId(const std::string& cpc, const std::string& name) {
  const std::size_t at = cpc.find("~" + name + "~");
  const std::size_t start = cpc.rfind("<META>~", at) + 7;
  return cpc.substr(start, at - start);
}

struct Outputs {
  ConversionResult result;
  std::string cpc;
  std::string summary;
};

// Converts `files` with `threads` threads beside the conversion's own.
Outputs Convert(const DayTexts& files, const ttp_generator::Options& options,
                int threads, std::size_t blockSize, std::int32_t top,
                const DayTexts& secondTexts = {}) {
  TempDir dir;
  ConversionRequest request = RequestFor(options, dir);
  request.topCount = top;
  request.workerThreads = threads;
  MemoryDay day(files, blockSize);
  for (const auto& [index, text] : secondTexts) day.SetSecondText(index, text);
  Outputs out;
  out.result = ConvertDay(request, day);
  out.cpc = ReadFileBytes(dir.Join("data/tuvo_" + options.host + "_2012Feb22_1.cpc"));
  out.summary = ReadFileBytes(request.summaryPath);
  return out;
}

// Converts the day with 0, 1, 3, 7, 15 and 31 threads (15: 32 shards in
// chunks of 512 KiB; 31: 64 shards, chunks of 1 MiB and the fewest chunks
// in flight), in small blocks and in large ones, and requires the same result and bytes from each; returns those of
// the conversion's thread alone.
Outputs ExpectSameWithAnyThreads(const DayTexts& files,
                                 const ttp_generator::Options& options,
                                 std::int32_t top, const DayTexts& secondTexts = {}) {
  const Outputs alone = Convert(files, options, 0, BlockReader::kBlockSize, top,
                                secondTexts);
  EXPECT_EQ(alone.result, kConversionSucceeded);
  for (const int threads : {0, 1, 3, 7, 15, 31}) {
    for (const std::size_t blockSize : {std::size_t{5000}, BlockReader::kBlockSize}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of "
                                      << blockSize << ", top " << top);
      const Outputs divided = Convert(files, options, threads, blockSize, top,
                                      secondTexts);
      EXPECT_EQ(divided.result, alone.result);
      EXPECT_TRUE(divided.cpc == alone.cpc);
      EXPECT_TRUE(divided.summary == alone.summary);
    }
  }
  return alone;
}

// A day of 2,500 devices (a Devices block spans two of the first pass's
// chunks) in six files of three samples, with rows that come and go:
// - one device's row is missing from the first block of file 1 (its
//   baseline) and back in the blocks after;
// - another stops: no row of it from file 3 on;
// - another first reports in the last block of file 2 (late devices come
//   in every file too);
// - file 4 is cut off in the middle of a Devices block;
// - file 5 holds other readings when the second pass reads it, as a file
//   replaced between the passes.
TEST(WorkDivisionTest, RowsThatComeAndGoInLargeBlocks) {
  ttp_generator::Options options;
  options.indices = {0, 1, 2, 3, 4, 5};
  options.timestamps = 3;
  options.devices = 2500;
  options.disks = 30;
  options.metrics = 20;
  options.lateDevicesPercent = 5;
  options.numberFormsPercent = 10;
  DayTexts files = GenerateDay(options);
  const std::string missing = DeviceKey(files[0].second, 2);
  const std::string stops = DeviceKey(files[0].second, 3);
  const std::string late = DeviceKey(files[0].second, 2000);
  DropRows(files[1].second, missing, 0, 1);
  for (std::size_t f = 3; f < files.size(); ++f) DropRows(files[f].second, stops, 0, 9);
  DropRows(files[2].second, late, 0, 2);
  for (std::size_t f = 0; f < 2; ++f) DropRows(files[f].second, late, 0, 9);
  for (std::size_t f = 3; f < files.size(); ++f) DropRows(files[f].second, late, 0, 9);
  std::string& cut = files[4].second;
  const std::size_t devices = cut.rfind("Devices");
  cut.resize(cut.find('\n', devices + 100000) + 60);  // in the middle of a row
  DayTexts changed = {{5, files[5].second}};
  DropRows(changed[0].second, DeviceKey(changed[0].second, 4), 1, 1);
  std::string& text = changed[0].second;
  const std::size_t row = text.rfind("\n" + DeviceKey(text, 5) + ",");
  text.replace(text.find(',', row) + 1, 1, "9");

  for (const std::int32_t top : {10, 3000}) {
    const Outputs out = ExpectSameWithAnyThreads(files, options, top, changed);
    // The late device has a record, and the Devices block cut off by the
    // end of its file is closed all the same, right before the next file's
    // first interval.
    EXPECT_NE(out.cpc.find("\r\n4~" + late + "~1\r\n6~"), std::string::npos);
    EXPECT_NE(out.cpc.find("\r\n3~" + CategoryId(out.cpc, "Devices") + "\r\n1~"),
              std::string::npos);
    // The second pass read the changed file (whose changed devices the
    // summary lists when it lists every device).
    const Outputs unchanged = Convert(files, options, 3, BlockReader::kBlockSize, top);
    EXPECT_TRUE(unchanged.cpc == out.cpc);
    if (top > options.devices) {
      EXPECT_TRUE(unchanged.summary != out.summary);
    }
  }
}

// Blocks of a few hundred rows, many samples per file: a chunk holds many
// blocks of every category, and each share of the instances a few rows of
// each.
TEST(WorkDivisionTest, ManySmallBlocks) {
  ttp_generator::Options options;
  options.indices = {0, 1, 2};
  options.timestamps = 40;
  options.devices = 200;
  options.disks = 40;
  options.missingRowsPercent = 10;
  options.junkFieldsPercent = 2;
  options.messyLinesPercent = 5;
  options.textMetrics = 2;
  ExpectSameWithAnyThreads(GenerateDay(options), options, 10);
}

// A day of one file, and one of all 1440.
TEST(WorkDivisionTest, DaysOfOneFileAndOfEveryFile) {
  ttp_generator::Options one;
  one.indices = {700};
  one.timestamps = 5;
  one.devices = 300;
  ExpectSameWithAnyThreads(GenerateDay(one), one, 10);

  ttp_generator::Options every;
  every.indices.clear();
  for (int index = 0; index < kTtpFilesPerDay; ++index) every.indices.push_back(index);
  every.timestamps = 2;
  every.intervalSeconds = 59;
  every.devices = 6;
  every.disks = 2;
  const Outputs out = ExpectSameWithAnyThreads(GenerateDay(every), every, 10);
  // Every file gives one interval.
  std::size_t markers = 0;
  for (std::size_t at = 0; (at = out.summary.find("\r\n110~", at)) != std::string::npos;
       ++at) {
    ++markers;
  }
  EXPECT_EQ(markers, static_cast<std::size_t>(kTtpFilesPerDay));
}

// Writes the day's files into `archive` as an archive holds them; returns
// the day's folder, ending in a separator.
std::string WriteDayToArchive(const DayTexts& files, const ttp_generator::Options& options,
                              const TempDir& archive) {
  const std::string interval = archive.Join(options.host + "/interval/");
  for (const auto& [index, text] : files) {
    testing_support::WriteFileBytes(
        interval + options.date + "_" + std::to_string(index) + ".ttp", text);
  }
  return interval;
}

// Converts the day written to `archive` (WriteDayToArchive) through the
// archive's day source, with `threads` threads beside the conversion's own.
Outputs ConvertFromArchive(const ttp_generator::Options& options, const TempDir& archive,
                           int threads) {
  TempDir dir;
  ConversionRequest request = RequestFor(options, dir);
  request.archiveDirectory = archive.path();
  request.workerThreads = threads;
  ArchiveDayFiles day(request);
  Outputs out;
  out.result = ConvertDay(request, day);
  out.cpc = ReadFileBytes(dir.Join("data/tuvo_" + options.host + "_2012Feb22_1.cpc"));
  out.summary = ReadFileBytes(request.summaryPath);
  return out;
}

// A day on disk, read through the archive: with threads, each file is
// opened ahead and closed by the pool in the first pass, and opened,
// scanned and closed by its scan's task in the second. An entry named like
// a day's file that is no file (a folder) is passed over in both passes,
// wherever it is opened; the bytes are those of the same day read from
// memory by the conversion's thread alone.
TEST(WorkDivisionTest, FilesOnDiskOpenedByThePoolsThreads) {
  ttp_generator::Options options;
  options.indices = {0, 1, 2, 3, 5, 6, 9};
  options.timestamps = 3;
  options.devices = 300;
  options.disks = 20;
  const DayTexts files = GenerateDay(options);
  const Outputs fromMemory = Convert(files, options, 0, BlockReader::kBlockSize, 10);
  ASSERT_EQ(fromMemory.result, kConversionSucceeded);

  TempDir archive;
  const std::string interval = WriteDayToArchive(files, options, archive);
  std::filesystem::create_directory(interval + options.date + "_4.ttp");
  for (const int threads : {0, 1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const Outputs fromDisk = ConvertFromArchive(options, archive, threads);
    EXPECT_EQ(fromDisk.result, kConversionSucceeded);
    EXPECT_TRUE(fromDisk.cpc == fromMemory.cpc);
    EXPECT_TRUE(fromDisk.summary == fromMemory.summary);
  }
}

// All 1440 files of a day on disk: the Windows build keeps each open from
// the first pass to the second, as many as its runtime's streams allow
// (fewer than 1440 in a test, which does not raise their number), and
// opens the others again; no file may be passed over for want of a
// stream.
TEST(WorkDivisionTest, EveryFileOfADayOnDiskWhateverIsKeptOpen) {
  ttp_generator::Options options;
  for (int index = 0; index < kTtpFilesPerDay; ++index) options.indices.push_back(index);
  options.timestamps = 2;
  options.intervalSeconds = 59;
  options.devices = 4;
  options.disks = 1;
  const DayTexts files = GenerateDay(options);
  const Outputs fromMemory = Convert(files, options, 0, BlockReader::kBlockSize, 10);
  ASSERT_EQ(fromMemory.result, kConversionSucceeded);
  TempDir archive;
  WriteDayToArchive(files, options, archive);
  const Outputs fromDisk = ConvertFromArchive(options, archive, 3);
  EXPECT_EQ(fromDisk.result, kConversionSucceeded);
  EXPECT_TRUE(fromDisk.cpc == fromMemory.cpc);
  EXPECT_TRUE(fromDisk.summary == fromMemory.summary);
}

}  // namespace
}  // namespace convert
