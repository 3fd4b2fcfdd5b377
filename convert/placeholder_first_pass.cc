// TEMPORARY: stands in for the first-pass units until they land; removed by
// the change that adds the TTP readers, the METRIC block reader, the
// evaluation and the interval CPC file writer.
#include "convert/catalogue.h"
#include "convert/cpc_writer.h"
#include "convert/sample_evaluation.h"
#include "convert/ttp_reader.h"

namespace convert {

ConversionResult ReadTtpFirstPass(LineReader& file, ConversionState&) {
  std::string_view line;
  while (file.ReadLine(&line)) {
  }
  return kConversionSucceeded;
}

void ReadTtpSecondPass(LineReader& file, ConversionState&, SummaryWriter&) {
  std::string_view line;
  while (file.ReadLine(&line)) {
  }
}

TtpCategory& ReadMetricBlock(TtpCatalogue& catalogue, LineReader&,
                             std::string_view headerLine,
                             std::string_view* lastLine) {
  *lastLine = headerLine;
  return AddCategory(catalogue, "");
}

void EvaluateDataRow(Pass, ConversionState&, TtpCategory&, std::string_view) {}

}  // namespace convert
