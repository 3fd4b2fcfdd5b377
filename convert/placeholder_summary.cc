// TEMPORARY: stands in for the summary units until they land; removed by
// the change that adds ranking.cc and summary_writer.cc.
#include "convert/summary_writer.h"

namespace convert {


void WriteIntervalMarker(SummaryWriter&, const Timestamp&) {}

void WriteBlockReport(SummaryWriter&, const TtpCategory&) {}

ConversionResult WriteSummaryFile(ConversionState&) {
  return kConversionSucceeded;
}

}  // namespace convert
