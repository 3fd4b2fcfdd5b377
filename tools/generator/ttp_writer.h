// The TTP file format as the generator writes it: the header sections, the
// METRIC blocks, the TIMESTAMP lines and the DATA blocks with their rows.
// Every byte of a generated file passes through here, and every field of a
// row through Field, TextField or TenthsField: the one place that decides
// how a value is spelt.
#ifndef VELM_TOOLS_GENERATOR_TTP_WRITER_H_
#define VELM_TOOLS_GENERATOR_TTP_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/generator/categories.h"
#include "tools/generator/options.h"
#include "tools/generator/output_buffer.h"

namespace ttp_generator {

// Writes TTP sections into an OutputBuffer, which must outlive it.
// Categories are named by their position in the file's category list
// (`ordinal`, from 0; the file numbers them from 1).
//
// Thread safety: as the buffer: one thread at a time.
class TtpWriter {
 public:
  explicit TtpWriter(OutputBuffer& out) : out_(out) {}

  // The sections before the METRIC blocks: version, system line (type and
  // host as serial), time zone, interval, and the System and Disks
  // configuration.
  void Header(const Options& options);

  // "<METRIC: ordinal,1,metric count,Category>", the key declaration, one
  // definition line per metric, "<END>".
  void MetricBlock(std::size_t ordinal, const CategoryDef& category);

  // "<TIMESTAMP: date, hhmmss>" for `seconds` after midnight (under a day).
  void Timestamp(std::string_view date, std::int64_t seconds);

  // "<DATA: ordinal, 1, metric count, Category, rows>". The block's rows
  // follow, each BeginRow, its fields, EndRow; then EndBlock.
  void BeginData(std::size_t ordinal, const CategoryDef& category, std::size_t rows);

  // Starts a row of `category` with its instance key.
  void BeginRow(const CategoryDef& category, std::string_view key) {
    // Room for the key and every field at once; keys are short.
    out_.Reserve(key.size() + 2 + 21 * category.metrics.size());
    out_.Text(key);
  }
  // A counter or reading, in plain decimal.
  void Field(std::uint64_t value) {
    out_.Char(',');
    out_.UInt(value);
  }
  // A text value, as it is.
  void TextField(std::string_view text) {
    out_.Char(',');
    out_.Text(text);
  }
  // A value in tenths, with one decimal: 123 is "12.3".
  void TenthsField(std::uint64_t tenths) {
    Field(tenths / 10);
    out_.Char('.');
    out_.UInt(tenths % 10);
  }
  void EndRow() { out_.EndLine(); }
  void EndBlock() { out_.Line("<END>"); }

 private:
  // "<tag: ordinal, 1, metric count, Category" with `separator` between the
  // fields: the opening that METRIC and DATA lines share.
  void OpenCategoryTag(std::string_view tag, std::string_view separator,
                       std::size_t ordinal, const CategoryDef& category);

  OutputBuffer& out_;
};

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_TTP_WRITER_H_
