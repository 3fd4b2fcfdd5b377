// The messages that report a failed conversion.
#ifndef VELM_APP_RESULT_MESSAGES_H_
#define VELM_APP_RESULT_MESSAGES_H_

#include <string>
#include <string_view>

#include "convert/conversion.h"

namespace app {

// The values that result messages name. Views only: they must stay valid
// for the call that reads them.
struct ResultMessageValues {
  std::string_view summaryPath;       // the -perf value
  std::string_view date;              // the -date value
  std::string_view emcDataDirectory;  // the EMCDataDirectory setting as configured
  std::string_view host;              // the -host value
  // The day's file whose read failed (ConversionDetail::failedPath).
  std::string_view ttpPath;
};

// The message for `result`, ending in a line feed, ready to be printed
// through "%s\n" (so an empty line follows it). Empty for the result 1,
// which prints nothing. Unknown results get the "code: <n>" message. The
// message holds every value it names whole: its length has no limit.
std::string FormatResultMessage(convert::ConversionResult result,
                                const ResultMessageValues& values);

}  // namespace app

#endif  // VELM_APP_RESULT_MESSAGES_H_
