/*
 * Checks the text FormatResultMessage gives for a range of conversion results, using one fixed set
 * of values, so that the rows differ only in the result code.
 */
#include "app/result_messages.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ResultMessagesTest, MessagePerResult) {
  // The perf path holds "%s" on purpose: it must come out unchanged in the messages for -3 and -6,
  // so a value may not be treated as a format string.
  const ResultMessageValues values{"C:\\out\\perf 100%s.txt", "20120222",
                                   "D:\\a,E:\\b", "SYM1",
                                   "D:\\a\\SYM1\\interval\\20120222_7.ttp"};
  // Result 1 gives an empty text, while 0, -8 and 2 fall back to the bare code. For -4 the list
  // and the host are joined by a backslash, giving 'D:\a,E:\b\SYM1'.
  const struct {
    convert::ConversionResult result;
    const char* message;
  } cases[] = {
      {1, ""},
      {-1, "velm_convert_ttp: ProcessEMCttp failed, error opening cpc file.\n"},
      {-2, "velm_convert_ttp: ProcessEMCttp failed, id mismatch\n"},
      {-3, "velm_convert_ttp: ProcessEMCttp failed, error opening perf file: "
           "'C:\\out\\perf 100%s.txt'\n"},
      {-4, "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this "
           "date '20120222': data dir 'D:\\a,E:\\b\\SYM1' \n"},
      {-5, "velm_convert_ttp: ProcessEMCttp failed, error writing cpc file.\n"},
      {-6, "velm_convert_ttp: ProcessEMCttp failed, error writing perf file: "
           "'C:\\out\\perf 100%s.txt'\n"},
      {-7, "velm_convert_ttp: ProcessEMCttp failed, invalid date '20120222': "
           "expected YYYYMMDD\n"},
      {0, "velm_convert_ttp: ProcessEMCttp failed, code: 0\n"},
      {-8, "velm_convert_ttp: ProcessEMCttp failed, code: -8\n"},
      {-9, "velm_convert_ttp: ProcessEMCttp failed, error reading ttp file: "
           "'D:\\a\\SYM1\\interval\\20120222_7.ttp'\n"},
      {2, "velm_convert_ttp: ProcessEMCttp failed, code: 2\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatResultMessage(c.result, values), c.message) << c.result;
  }
}

}  // namespace
}  // namespace app
