/*
 * Spells out the tagged sections of a TTP file as lines in the output buffer. Header comes first,
 * then one MetricBlock per category; after that each Timestamp is followed by its DATA blocks.
 * MetricBlock closes its own block, while BeginData leaves its block open for the rows and a final
 * EndBlock.
 */
#include "tools/generator/ttp_writer.h"

namespace ttp_generator {

void TtpWriter::Header(const Options& o) {
  out_.Line("<VERSION: 5.2>");
  // The type selects the system tag, the model and the microcode version; the other lines are
  // common to both.
  const bool symmetrix = o.systemType == SystemType::kSymmetrix;
  out_.Text(symmetrix ? "<Symmetrix: " : "<Clariion: ");
  out_.Text(o.host);
  out_.Line(">");
  out_.Line("<TIMEZONE: -5:0>");
  out_.Line("<TIME INTERVAL>");
  out_.UInt(static_cast<std::uint64_t>(o.intervalSeconds));
  out_.EndLine();
  out_.Line("<END>");
  out_.Line("<UCFG: System>");
  out_.Line(symmetrix ? "1.Model = VS-4800" : "1.Model = MS-960");
  out_.Line(symmetrix ? "2.MicrocodeVersion = 5.2.118" : "2.MicrocodeVersion = 3.26.40");
  out_.Line("3.MicrocodePatchLvl = 42");
  out_.Line("<END>");
  out_.Line("<UCFG: Disks>");
  out_.Text("1.DiskCount = ");
  out_.UInt(static_cast<std::uint64_t>(o.disks));
  out_.EndLine();
  out_.Line("2.DiskTechnologies = FC SATA EFD");
  out_.Line("<END>");
}

void TtpWriter::OpenCategoryTag(std::string_view tag, std::string_view separator,
                                std::size_t ordinal, const CategoryDef& category) {
  out_.Text(tag);
  out_.UInt(ordinal + 1);
  out_.Text(separator);
  out_.Char('1');  // the number of key columns
  out_.Text(separator);
  out_.UInt(category.metrics.size());
  out_.Text(separator);
  out_.Text(category.name);
}

void TtpWriter::MetricBlock(std::size_t ordinal, const CategoryDef& category) {
  OpenCategoryTag("<METRIC: ", ",", ordinal, category);
  out_.Line(">");
  out_.Text(category.keyName);
  out_.Line(",string,Key");
  for (const MetricDef& metric : category.metrics) out_.Line(DefinitionLine(metric));
  EndBlock();
}

void TtpWriter::Timestamp(std::string_view date, std::int64_t seconds) {
  out_.Text("<TIMESTAMP: ");
  out_.Text(date);
  out_.Text(", ");
  // 3725 seconds gives 010205: hour 1, minute 62 % 60 = 2, second 5.
  out_.TwoDigits(static_cast<int>(seconds / 3600));
  out_.TwoDigits(static_cast<int>(seconds / 60 % 60));
  out_.TwoDigits(static_cast<int>(seconds % 60));
  out_.Line(">");
}

void TtpWriter::BeginData(std::size_t ordinal, const CategoryDef& category,
                          std::size_t rows) {
  OpenCategoryTag("<DATA: ", ", ", ordinal, category);
  out_.Text(", ");
  // The count stands ahead of the rows, so the caller must know it before the first BeginRow.
  out_.UInt(rows);
  out_.Line(">");
}

}  // namespace ttp_generator
