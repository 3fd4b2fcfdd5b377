// What one call of ProcessEMCttp holds for the whole day, shared by the
// driver and the two passes. What belongs to one file (where the pass
// stands in it) is the pass's own and is handed on explicitly.
//
// Thread safety: a ConversionState belongs to the thread that runs the
// conversion (the reading thread). The threads the passes hand work to
// touch nothing here but the values of the instances whose rows they were
// given (see IntervalRecords); second-pass scanners only read the
// catalogue and the readings (FindReading, their lookups and selections),
// which the reading thread does not change meanwhile (see RunSecondPass).
#ifndef VELM_CONVERT_CONVERSION_STATE_H_
#define VELM_CONVERT_CONVERSION_STATE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "convert/catalogue/catalogue.h"
#include "convert/catalogue/instance_lookup.h"
#include "convert/conversion.h"
#include "convert/output/cpc_writer.h"
#include "convert/rows/rate_texts.h"
#include "convert/rows/category_reading.h"
#include "convert/rows/row_context.h"
#include "convert/ttp/header_facts.h"

namespace convert {

struct ConversionState {
  ConversionRequest request;
  bool anyFileFound = false;  // a file of the day opened in the first pass
  CpcWriter cpc;             // the interval CPC file; enabled with a data directory
  // With kTtpFileReadFailed: the file whose read failed (TtpFileName).
  std::string failedPath;
  Timestamp currentTimestamp;       // the last TIMESTAMP line read
  HeaderFacts headerFacts;
  TtpCatalogue catalogue;
  // Per category, made at its first DATA block (ReadingOf), when its
  // metrics are complete.
  std::unordered_map<const TtpCategory*, std::unique_ptr<CategoryReading>>
      reading;
  bool configRecordWritten = false;  // settled at the first TIMESTAMP line
  StartTime startTime;
  // The texts of small rates for the first pass's written rows.
  RateTextCache rateTexts;
};

// The reading state of `category`, made on first use. The category's
// metrics must be complete by then.
CategoryReading& ReadingOf(ConversionState& state, TtpCategory& category);

// The reading state of `category` when it has been made, or null. Changes
// nothing, so threads may look up at once while no reading is made.
const CategoryReading* FindReading(const ConversionState& state,
                                   const TtpCategory& category);

// MakeRowContext for a block of `category` met in `mode` during the
// conversion of `state`: its interval and derived columns, and, when the
// block's rates are written (kFirstPass with an interval file), the texts
// of small rates from state.rateTexts.
RowContext MakeBlockContext(RowMode mode, ConversionState& state,
                            const TtpCategory& category, CategoryReading& reading);

}  // namespace convert

#endif  // VELM_CONVERT_CONVERSION_STATE_H_
