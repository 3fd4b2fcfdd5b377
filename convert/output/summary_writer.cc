#include "convert/output/summary_writer.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>


namespace convert {
namespace {

// The format version, "9.2".
void WriteFormatVersion(TextWriter& file) {
  file.WriteInt(kOutputFormatMajor);
  file.WriteChar('.');
  file.WriteInt(kOutputFormatMinor);
}

}  // namespace

void WriteSummaryHeader(SummaryWriter& summary, const HeaderFacts& facts,
                        const Timestamp& day, const StartTime& start) {
  TextWriter& file = summary.file;
  file.Write("PERF-VERSION V");
  WriteFormatVersion(file);
  file.Write(
      "\nHEADER_START\nMETA_START\nMETA_END\nCLASSIFICATION_START\n"
      "CLASSIFICATION_END\nHEADER_END\nDATA_START\n");

  file.Write("100");
  file.WriteIntFields({start.second, start.minute, start.hour, day.day,
                       day.month, day.year});
  file.Write("~~~~~");
  file.WriteInt(facts.intervalSeconds);
  file.WriteChar('\n');

  file.Write("101");
  file.WriteIntFields({day.second, day.minute, day.hour, day.day, day.month,
                       day.year});
  file.Write("~~~~\n");

  file.Write("200~EMC ");
  file.Write(facts.systemType);
  file.WriteChar('~');
  file.WriteInt(facts.versionMajor);
  file.WriteChar('.');
  file.WriteInt(facts.versionMinor);
  file.WriteChar('~');
  file.Write(facts.systemSerial);
  file.WriteChar('~');
  file.Write(facts.model);
  file.Write("~~~NOLT Dovurud~");
  WriteFormatVersion(file);
  file.WriteChar('\n');
  summary.baseMinute = start.hour * 60 + start.minute;
}

namespace {

// One report line: the record id, the key unless left out, the value fields.
void WriteReportLine(TextWriter& file, const SummaryReportRow& row,
                     const TtpInstance& instance, bool withKey) {
  file.WriteInt(row.recordId);
  if (withKey) {
    file.WriteChar('~');
    file.Write(instance.key);
  }
  for (const std::int32_t index : row.fields) {
    file.WriteValueField(instance.current[index]);
  }
  file.WriteChar('\n');
}

// The number of leading metrics of `category` that its report lines need
// the second pass to evaluate: up to the last one a report row reads and,
// in Devices, the last of the recorded derived columns (an average reads
// its operands' current values).
std::int32_t MetricsReportsRead(const std::vector<SummaryReportRow>& rows,
                                const TtpCategory& category,
                                const DerivedColumns& columns) {
  std::int32_t last = -1;
  for (const SummaryReportRow& row : rows) {
    last = std::max(last, row.firstMetric);
    for (const std::int32_t index : row.fields) last = std::max(last, index);
  }
  if (category.isDevices && last >= 0) {
    for (const DerivedColumnRole& role : kDerivedColumnRoles) {
      last = std::max(last, columns.*role.column);
    }
  }
  return std::min(last + 1, category.metricCount());
}

bool IsInstanceIndex(const TtpCategory& category, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < category.instances.size();
}

// Calls visit(index, instance) for each instance that the report lines of
// `row` list, in their order: for a ranked row at most `topCount` along its
// first metric's ranking chain (the day's order); for a fixed row every
// instance from the chain's head on, in order of first appearance (a fixed
// kind's first metric is never ranked, so the head is the first instance).
template <typename Visit>
void ForEachListedInstance(const SummaryReportRow& row,
                           const TtpCategory& category, std::int32_t topCount,
                           Visit&& visit) {
  const TtpMetric& first =
      category.metrics[static_cast<std::size_t>(row.firstMetric)];
  if (row.listing == SummaryListing::kTop) {
    std::int32_t index = first.rankHead;
    for (std::int32_t listed = 0;
         listed < topCount && IsInstanceIndex(category, index); ++listed) {
      const TtpInstance& instance =
          category.instances[static_cast<std::size_t>(index)];
      visit(index, instance);
      index = instance.rankNext[row.firstMetric];
    }
  } else {
    for (std::int32_t index = first.rankHead; IsInstanceIndex(category, index);
         ++index) {
      visit(index, category.instances[static_cast<std::size_t>(index)]);
    }
  }
}

}  // namespace

void WriteIntervalMarker(SummaryWriter& summary, const Timestamp& now) {
  // Computed in 64 bits: the fields come from scanned text and may be large.
  const std::int64_t offset = static_cast<std::int64_t>(now.hour) * 60 +
                              now.minute - summary.baseMinute;
  summary.file.Write("110~");
  summary.file.WriteInt(offset);
  summary.file.WriteChar('\n');
}

void WriteBlockReport(SummaryWriter& summary, const TtpCategory& category,
                      const std::vector<SummaryReportRow>& rows) {
  const bool withKey = !category.isSystem;
  for (const SummaryReportRow& row : rows) {
    ForEachListedInstance(
        row, category, summary.topCount,
        [&](std::int32_t, const TtpInstance& instance) {
          // Ranked lines always carry the key; only fixed System lines don't.
          WriteReportLine(summary.file, row, instance,
                          row.listing == SummaryListing::kTop || withKey);
        });
  }
}

SecondPassSelection SelectSecondPassReads(const SummaryWriter& summary,
                                          const TtpCategory& category,
                                          const std::vector<SummaryReportRow>& rows,
                                          const DerivedColumns& columns) {
  SecondPassSelection selection;
  selection.metricCount = MetricsReportsRead(rows, category, columns);
  std::vector<std::uint8_t> listed(category.instances.size(), 0);
  for (const SummaryReportRow& row : rows) {
    ForEachListedInstance(row, category, summary.topCount,
                          [&](std::int32_t index, const TtpInstance&) {
                            listed[static_cast<std::size_t>(index)] = 1;
                          });
  }
  selection.SelectOnly(category, std::move(listed));
  return selection;
}

ConversionResult FinishSummaryFile(SummaryWriter& summary) {
  summary.file.Write("DATA_END\n");
  return summary.file.Close() ? kConversionSucceeded : kSummaryFileWriteFailed;
}

}  // namespace convert
