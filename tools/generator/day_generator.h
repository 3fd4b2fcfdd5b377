// The content of a generated day: which instances each file lists and the
// values of their rows, sample by sample.
//
// Each file is the header, one METRIC block per category, then per sample
// a TIMESTAMP line and one DATA block per category in METRIC order. What a
// row holds is decided here, per category (Write*Block in the .cc); how the
// file spells it is TtpWriter's. A new shape of day (rows left out of some
// blocks, devices that join late, other spellings of numbers, extra
// fields) is an option in Options that these two consult: the blocks for
// which rows a DATA block lists, TtpWriter for how a field is written.
#ifndef VELM_TOOLS_GENERATOR_DAY_GENERATOR_H_
#define VELM_TOOLS_GENERATOR_DAY_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/generator/categories.h"
#include "tools/generator/devices.h"
#include "tools/generator/options.h"
#include "tools/generator/output_buffer.h"
#include "tools/generator/ttp_writer.h"
#include "tools/generator/values.h"

namespace ttp_generator {

// Thread safety: after construction nothing changes; the const members may
// run on several threads at once, each with its own OutputBuffer.
class DayGenerator {
 public:
  // `options` must pass ValidateOptions. Draws every device of the day.
  explicit DayGenerator(Options options);

  // Writes the file at position `ordinal` of options.indices into `out`,
  // and flushes it.
  void WriteFile(std::size_t ordinal, OutputBuffer& out) const;

  // The whole file at position `ordinal` as text (small configurations).
  std::string FileText(std::size_t ordinal) const;

 private:
  void WriteSystemBlock(TtpWriter& out, std::int64_t step) const;
  void WriteDeviceBlock(TtpWriter& out, std::size_t ordinal, std::int64_t step) const;
  void WriteDiskBlock(TtpWriter& out, std::int64_t step) const;
  void WriteDirectorBlock(TtpWriter& out, std::size_t which, std::int64_t step) const;
  void WritePortBlock(TtpWriter& out, std::int64_t step) const;
  void WriteSpaceBlock(TtpWriter& out, std::int64_t step) const;

  // The key of instance `number` of the category salted `salt`.
  std::uint64_t Key(std::uint64_t salt, std::uint64_t number) const {
    return InstanceKey(o_.seed, salt, number);
  }
  // The opening line of the DATA block of category `c`.
  void BeginData(TtpWriter& out, std::size_t c, std::size_t rows) const {
    out.BeginData(c, categories_[c], rows);
  }

  Options o_;
  std::vector<CategoryDef> categories_;
  DayProfile profile_;
  std::vector<DeviceTraits> devices_;
};

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_DAY_GENERATOR_H_
