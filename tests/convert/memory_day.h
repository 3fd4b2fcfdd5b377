// A day of TTP files held in memory, for tests that drive the whole
// conversion (ConvertDay) without files on disk.
#ifndef VELM_TESTS_CONVERT_MEMORY_DAY_H_
#define VELM_TESTS_CONVERT_MEMORY_DAY_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "convert/day_files.h"
#include "convert/ttp/line_reader.h"

namespace convert {

// The day's files by index, read from memory in blocks of `blockSize`
// bytes. A file may hold another text for the second pass (SetSecondText):
// the text it holds from its second opening on, as a file changed between
// the passes would.
class MemoryDay final : public DayFileSource {
 public:
  explicit MemoryDay(std::vector<std::pair<int, std::string>> files,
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

  bool Open(int index, LineReader& reader) override {
    asked.push_back(index);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].first != index) continue;
      const bool changed = second_[i].first && opened_[i]++ > 0;
      reader.OpenMemory(changed ? second_[i].second : files_[i].second, blockSize_);
      return true;
    }
    return false;
  }
  int NextCandidate(int index) override {
    int next = kTtpFilesPerDay;
    for (const auto& file : files_) {
      if (file.first >= index && file.first < next) next = file.first;
    }
    return next;
  }
  bool ReadingAheadPays() const override { return false; }

  // Every index asked for, in order.
  std::vector<int> asked;

 private:
  std::vector<std::pair<int, std::string>> files_;
  std::size_t blockSize_;
  std::vector<int> opened_;
  std::vector<std::pair<bool, std::string>> second_;
};

}  // namespace convert

#endif  // VELM_TESTS_CONVERT_MEMORY_DAY_H_
