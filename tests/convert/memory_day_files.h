// A day's TTP files held in memory, handed to the engine as its day source
// (ConvertDay) without files on disk. Shared by the tests that drive the
// whole conversion and by the in-memory conversion fuzz target, so it
// includes nothing but the engine's own headers.
#ifndef VELM_TESTS_CONVERT_MEMORY_DAY_FILES_H_
#define VELM_TESTS_CONVERT_MEMORY_DAY_FILES_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "convert/day_files.h"
#include "convert/ttp/block_reader.h"
#include "convert/ttp/line_reader.h"

namespace convert {

// A day's texts: file index and text.
using DayTexts = std::vector<std::pair<int, std::string>>;

// The day's files by index, read from memory in blocks of `blockSize`
// bytes (1 to BlockReader::kBlockSize), so that a conversion can be tried
// on any placement of block ends. A file may hold another text from its
// second opening on (SetSecondText), as a file changed between the passes
// would, and one file's read may fail after some bytes at one of its
// openings (FailAt).
class MemoryDay final : public DayFileSource {
 public:
  explicit MemoryDay(DayTexts files,
                     std::size_t blockSize = BlockReader::kBlockSize)
      : files_(std::move(files)), blockSize_(blockSize) {
    opened_.assign(files_.size(), 0);
    second_.resize(files_.size());
  }

  // From its second opening on, file `index` holds `text`.
  void SetSecondText(int index, std::string text) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].first == index) second_[i] = {true, std::move(text)};
    }
  }

  // At its `opening`-th opening (1: in the first pass, 2: in the second),
  // the read of file `index` fails after its first `failAfter` bytes.
  void FailAt(int index, std::size_t failAfter, int opening) {
    failIndex_ = index;
    failAfter_ = failAfter;
    failOpening_ = opening;
  }

  bool Open(int index, LineReader& reader) override {
    asked.push_back(index);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].first != index) continue;
      const int opening = ++opened_[i];
      const bool changed = second_[i].first && opening > 1;
      const bool fails = index == failIndex_ && opening == failOpening_;
      reader.OpenMemory(changed ? second_[i].second : files_[i].second, blockSize_,
                        fails ? failAfter_ : BlockReader::kNeverFails);
      return true;
    }
    return false;
  }
  // Only the indices the day holds.
  int NextCandidate(int index) override {
    int next = kTtpFilesPerDay;
    for (const auto& file : files_) {
      if (file.first >= index && file.first < next) next = file.first;
    }
    return next;
  }
  // The bytes are in memory already: reading ahead would only add a
  // handover between threads for every block.
  bool ReadingAheadPays() const override { return false; }

  // Every index asked for, in order.
  std::vector<int> asked;

 private:
  DayTexts files_;
  std::size_t blockSize_;
  std::vector<int> opened_;
  std::vector<std::pair<bool, std::string>> second_;
  int failIndex_ = -1;
  std::size_t failAfter_ = 0;
  int failOpening_ = 0;
};

}  // namespace convert

#endif  // VELM_TESTS_CONVERT_MEMORY_DAY_FILES_H_
