/*
 * Splits timestamp, DATA header and system lines into fields by handing ScanLine a pattern and one
 * target for each field.
 */
#include "convert/ttp/section_lines.h"

#include <string>

#include "convert/ttp/line_scan.h"

namespace convert {

int ScanTimestamp(std::string_view line, Timestamp& now) {
  return ScanLine(line, kTimestampPattern,
                  {ScanTarget::Int(&now.year), ScanTarget::Int(&now.month),
                   ScanTarget::Int(&now.day), ScanTarget::Int(&now.hour),
                   ScanTarget::Int(&now.minute), ScanTarget::Int(&now.second)});
}

std::string_view DataHeaderCategory(std::string_view line, std::int32_t* rowCount) {
  std::string_view ignored1, ignored2, ignored3, name;
  // A header that stops short leaves its remaining targets untouched, so the empty name and this 0
  // are what the caller gets.
  std::int32_t count = 0;
  ScanLine(line, kDataHeaderPattern,
           {ScanTarget::Text(&ignored1), ScanTarget::Text(&ignored2),
            ScanTarget::Text(&ignored3), ScanTarget::Text(&name),
            ScanTarget::Int(&count)});
  if (rowCount != nullptr) *rowCount = count;
  return name;
}

void ScanSystemLine(std::string_view line, HeaderFacts& facts) {
  std::string_view type, serial;
  const int stored = ScanLine(line, kSystemPattern,
                              {ScanTarget::Text(&type), ScanTarget::Text(&serial)});
  // With stored at 1 only the type was read, and assigning the still empty serial would wipe the
  // one already in facts.
  if (stored >= 1) facts.systemType = std::string(type);
  if (stored >= 2) facts.systemSerial = std::string(serial);
}

}  // namespace convert
