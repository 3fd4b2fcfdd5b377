// Everything one call of ProcessEMCttp holds, shared by the driver, the TTP
// readers, the evaluation and the writers.
#ifndef VELM_CONVERT_CONVERSION_STATE_H_
#define VELM_CONVERT_CONVERSION_STATE_H_

#include <cstdint>

#include "convert/catalogue/catalogue.h"
#include "convert/conversion.h"
#include "convert/output/cpc_writer.h"
#include "convert/ttp/header_facts.h"
#include "convert/rows/row_batches.h"

namespace convert {

struct ConversionState {
  ConversionRequest request;
  bool intervalOutputEnabled = false;  // data directory not empty
  bool summaryRequested = false;       // summary path not empty
  bool firstFile = true;     // until the first file that opened is closed
  bool anyFileFound = false;  // a file of the day opened in the first pass
  CpcWriter cpc;             // the interval CPC file
  std::int32_t timestampCount = 0;  // TIMESTAMP lines met in the current file
  Timestamp currentTimestamp;       // the last TIMESTAMP line read
  HeaderFacts headerFacts;
  TtpCatalogue catalogue;
  bool configRecordWritten = false;  // settled at the first TIMESTAMP line
  StartTime startTime;
  // Evaluates the first pass's data rows; with no worker threads unless
  // ProcessEMCttp starts some. Last, so that it stops its workers before
  // the catalogue they work on goes.
  RowBatchEvaluator rowEvaluator;
};

}  // namespace convert

#endif  // VELM_CONVERT_CONVERSION_STATE_H_
