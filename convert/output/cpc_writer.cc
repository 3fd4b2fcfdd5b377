#include "convert/output/cpc_writer.h"

#include <cstring>

#include "convert/conversion.h"

namespace convert {

void WriteHeaderRecord(TextSink& out, std::string_view host,
                       std::int32_t intervalSeconds, const Timestamp& now) {
  out.Write("<HEADER>");
  out.WriteIntFields({kOutputFormatMajor, kOutputFormatMinor});
  out.WriteChar('~');
  out.Write(host);
  // 0 and 13 are fixed fields of the record.
  out.WriteIntFields({intervalSeconds, 0, 13, now.year, now.month, now.day,
                      now.hour, now.minute});
  out.WriteChar('\n');
}

void WriteMetaRecords(TextSink& out, const TtpCategory& category) {
  out.Write("<META>~");
  out.WriteInt(category.id);
  out.WriteChar('~');
  out.Write(category.name);
  out.WriteChar('~');
  out.WriteInt(category.metricCount());
  // The agent tells the System category (one row, no key) by this flag.
  out.Write(category.isSystem ? "~0\n" : "~1\n");
  for (const TtpMetric& metric : category.metrics) {
    out.WriteInt(metric.id);
    out.WriteChar('~');
    out.Write(metric.name);
    out.WriteChar('\n');
  }
  out.Write("<ENDMETA>\n");
}

void WriteConfigRecord(TextSink& out) {
  out.Write("<CONFIG>\n<ENDCONFIG>\n");
}

void WriteIntervalTimeRecord(TextSink& out, std::int32_t hour,
                             std::int32_t minute, std::int32_t second) {
  out.WriteChar('1');
  out.WriteIntFields({hour, minute, second});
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
  // Written straight into the buffer, with its line end as CR LF: a head
  // per record is too frequent for three translating writes. A key is the
  // text before a row's first comma and so holds no LF; a key that did
  // would take the translating writes.
  constexpr std::size_t kShortKey = 64;
  bool hasLf = false;
  for (const char c : key) hasLf |= c == '\n';
  if (key.size() > kShortKey || hasLf) {
    out.Write("4~");
    out.Write(key);
    out.Write("~1\n6");
    return;
  }
  constexpr std::string_view kBefore = "4~";
  constexpr std::string_view kAfter = "~1\r\n6";
  char* p = out.EnsureRoom(out.cursor(), kBefore.size() + kShortKey + kAfter.size());
  std::memcpy(p, kBefore.data(), kBefore.size());
  p += kBefore.size();
  std::memcpy(p, key.data(), key.size());
  p += key.size();
  std::memcpy(p, kAfter.data(), kAfter.size());
  out.Commit(p + kAfter.size());
}

}  // namespace convert
