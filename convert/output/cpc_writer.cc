#include "convert/output/cpc_writer.h"

#include "convert/conversion.h"

namespace convert {

void CpcWriter::WriteHeaderRecord(std::string_view host,
                                  std::int32_t intervalSeconds,
                                  const Timestamp& now) {
  if (!enabled_) return;
  file_.Write("<HEADER>~");
  file_.WriteInt(kOutputFormatMajor);
  file_.WriteChar('~');
  file_.WriteInt(kOutputFormatMinor);
  file_.WriteChar('~');
  file_.Write(host);
  file_.WriteChar('~');
  file_.WriteInt(intervalSeconds);
  // 0 and 13 are fixed fields of the record.
  file_.Write("~0~13~");
  file_.WriteInt(now.year);
  file_.WriteChar('~');
  file_.WriteInt(now.month);
  file_.WriteChar('~');
  file_.WriteInt(now.day);
  file_.WriteChar('~');
  file_.WriteInt(now.hour);
  file_.WriteChar('~');
  file_.WriteInt(now.minute);
  file_.WriteChar('\n');
}

void CpcWriter::WriteMetaRecords(const TtpCategory& category) {
  if (!enabled_) return;
  file_.Write("<META>~");
  file_.WriteInt(category.id);
  file_.WriteChar('~');
  file_.Write(category.name);
  file_.WriteChar('~');
  file_.WriteInt(category.metricCount());
  // The agent tells the System category (one row, no key) by this flag.
  file_.Write(category.isSystem ? "~0\n" : "~1\n");
  for (const TtpMetric& metric : category.metrics) {
    file_.WriteInt(metric.id);
    file_.WriteChar('~');
    file_.Write(metric.name);
    file_.WriteChar('\n');
  }
  file_.Write("<ENDMETA>\n");
}

void WriteConfigRecord(TextSink& out) {
  out.Write("<CONFIG>\n<ENDCONFIG>\n");
}

void WriteIntervalTimeRecord(TextSink& out, std::int32_t hour,
                             std::int32_t minute, std::int32_t second) {
  out.Write("1~");
  out.WriteInt(hour);
  out.WriteChar('~');
  out.WriteInt(minute);
  out.WriteChar('~');
  out.WriteInt(second);
  out.WriteChar('\n');
}

void WriteBlockOpening(TextSink& out, const TtpCategory& category) {
  out.Write("2~");
  out.WriteInt(category.id);
  out.Write("\n5");
  // Every metric is listed, also those (float, string) whose values the
  // instance records leave out.
  for (const TtpMetric& metric : category.metrics) {
    out.WriteChar('~');
    out.WriteInt(metric.id);
  }
  out.WriteChar('\n');
}

void WriteBlockClosing(TextSink& out, const TtpCategory& category) {
  out.Write("3~");
  out.WriteInt(category.id);
  out.WriteChar('\n');
}

void WriteInstanceRecordHead(TextSink& out, const TtpCategory& category,
                             std::string_view key) {
  if (category.isSystem) {
    out.WriteChar('6');
    return;
  }
  out.Write("4~");
  out.Write(key);
  out.Write("~1\n6");
}

}  // namespace convert
