// The section lines of a TTP file whose fields the readers take apart the
// same way wherever they meet them: the system line, a TIMESTAMP line and
// a DATA header. One reading each, for both passes and the check.
#ifndef VELM_CONVERT_TTP_SECTION_LINES_H_
#define VELM_CONVERT_TTP_SECTION_LINES_H_

#include <cstdint>
#include <string_view>

#include "convert/ttp/header_facts.h"

namespace convert {

// Reads the date and time of a TIMESTAMP line into `now`; the fields the
// line does not reach keep their values. Returns how many fields it read
// (6 for a whole timestamp).
int ScanTimestamp(std::string_view line, Timestamp& now);

// The category name of a DATA header: its fourth field as scanned, without
// trimming. When the header does not reach that field the name is "", never
// the name of an earlier header. *rowCount (when not null) is the fifth
// field, the number of rows the block announces, or 0 when the header does
// not reach it: a hint, never trusted for anything that is written. The
// name points into `line`.
std::string_view DataHeaderCategory(std::string_view line,
                                    std::int32_t* rowCount = nullptr);

// The system line of the first file: type and serial into `facts`. A field
// the line does not reach keeps the value it had.
void ScanSystemLine(std::string_view line, HeaderFacts& facts);

}  // namespace convert

#endif  // VELM_CONVERT_TTP_SECTION_LINES_H_
