// The interval CPC file: the catalogue as META records, then every
// interval's values, written record by record while the first pass reads.
//
// Every record operation writes nothing while interval output is disabled
// (empty data directory). Fields are separated by "~"; line ends are CR LF.
#ifndef VELM_CONVERT_OUTPUT_CPC_WRITER_H_
#define VELM_CONVERT_OUTPUT_CPC_WRITER_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/ttp/header_facts.h"
#include "convert/output/text_writer.h"

namespace convert {

class CpcWriter {
 public:
  CpcWriter() = default;

  // Interval records are written only when enabled.
  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

  // Creates (or replaces) the file at `path`. False when it cannot.
  bool Create(std::string_view path) { return file_.Create(path); }
  bool is_open() const { return file_.is_open(); }
  // Flushes and closes; true when every write and the close succeeded.
  bool Close() { return file_.Close(); }

  // Where records are written directly, in the file's own buffer; null
  // while interval output is disabled. Records of a conversion reach the
  // file through IntervalRecords, which decides their order.
  TextSink* records() { return enabled_ ? &file_ : nullptr; }
  // Appends records prepared elsewhere (LFs already stored as CR LF), the
  // pieces in turn, exactly as they are; nothing while interval output is
  // disabled.
  void WriteRecords(std::span<const std::string_view> pieces) {
    if (!enabled_) return;
    file_.WriteGathered(pieces);
  }

 private:
  TextWriter file_;
  bool enabled_ = false;
};

// The records written between the instance records, to `out` (the
// file's buffer, or a RecordBuffer that keeps their place among records
// prepared on other threads):
// "<HEADER>~9~2~host~interval~0~13~year~month~day~hour~minute".
void WriteHeaderRecord(TextSink& out, std::string_view host,
                       std::int32_t intervalSeconds, const Timestamp& now);
// "<META>~id~name~metricCount~0|1", one "id~name" line per metric,
// "<ENDMETA>" (last META field 0 for System, 1 otherwise).
void WriteMetaRecords(TextSink& out, const TtpCategory& category);
// "<CONFIG>" and "<ENDCONFIG>".
void WriteConfigRecord(TextSink& out);
// "1~hour~minute~second".
void WriteIntervalTimeRecord(TextSink& out, std::int32_t hour,
                             std::int32_t minute, std::int32_t second);
// Block record "2~id" and column list record "5~id~id...".
void WriteBlockOpening(TextSink& out, const TtpCategory& category);
// "3~id".
void WriteBlockClosing(TextSink& out, const TtpCategory& category);

// The head of an instance record: key record "4~key~1" and "6" for a
// non-System category, "6" alone for System. The value fields ("~%.2f" when
// the value is above 0, "~0" otherwise, for rates and derived averages;
// "~%lli" for plain readings; "~0" for a derived metric without a value)
// and an LF follow.
void WriteInstanceRecordHead(TextSink& out, const TtpCategory& category,
                             std::string_view key);

}  // namespace convert

#endif  // VELM_CONVERT_OUTPUT_CPC_WRITER_H_
