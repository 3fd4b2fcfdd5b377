// TEMPORARY: stands in for the first-pass units until they land; removed by
// the change that adds ttp_reader.cc, catalogue.cc, sample_evaluation.cc and
// cpc_writer.cc.
#include "convert/catalogue.h"
#include "convert/cpc_writer.h"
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

void ReleaseCatalogue(TtpCatalogue& catalogue) { catalogue.categories.clear(); }

}  // namespace convert
