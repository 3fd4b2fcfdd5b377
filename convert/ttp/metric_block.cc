// ReadMetricBlock: one category and its metrics from a METRIC block.
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/ttp/metric_block.h"
#include "convert/ttp/line_scan.h"
#include "convert/ttp/line_utils.h"

namespace convert {
namespace {

// The metric that one definition line declares. Every token is searched
// with its commas, so a type word or flag counts only as a comma-delimited
// field that is not the line's last.
TtpMetric MetricFromDefinition(std::string_view line) {
  TtpMetric metric;
  metric.derived = Contains(line, ",Derived,");
  metric.convertToRate = Contains(line, ",ConvertToRate,");
  if (Contains(line, ",longlong,")) {
    metric.valueType = ValueType::LongLong;
  } else if (Contains(line, ",float,")) {
    metric.valueType = ValueType::Float;
  } else if (Contains(line, ",string,")) {
    metric.valueType = ValueType::String;
  } else {
    metric.valueType = ValueType::Int;
  }
  // The name is the text up to the first comma. A line that begins with a
  // comma has no name: the metric is named "" rather than after any
  // earlier line.
  std::string_view name;
  ScanLine(line, kFirstFieldPattern, {ScanTarget::Text(&name)});
  metric.name = std::string(name);
  return metric;
}

}  // namespace

TtpCategory& ReadMetricBlock(TtpCatalogue& catalogue, LineReader& file,
                             std::string_view headerLine,
                             std::string_view* lastLine,
                             std::int64_t* linesEnded) {
  // Only the fourth field names the category. When the header does not
  // reach it (too few fields, text before the keyword, an empty field) the
  // category is named "", never after an earlier header.
  std::string_view ignored1, ignored2, ignored3, name;
  ScanLine(headerLine, kMetricHeaderPattern,
           {ScanTarget::Text(&ignored1), ScanTarget::Text(&ignored2),
            ScanTarget::Text(&ignored3), ScanTarget::Text(&name)});
  TtpCategory& category = AddCategory(catalogue, TrimLine(name));

  *lastLine = headerLine;
  std::string_view raw;
  while (file.ReadLine(&raw)) {
    if (linesEnded != nullptr && !raw.empty() && raw.back() == '\n') ++*linesEnded;
    const std::string_view line = TrimLine(raw);
    *lastLine = line;
    if (line.empty()) continue;
    // The row key's declaration: no metric, no index, no id.
    if (Contains(line, ",string,Key")) continue;
    if (Contains(line, "<END>")) break;
    AddMetric(catalogue, category, MetricFromDefinition(line));
  }
  return category;
}

}  // namespace convert
