#include "convert/output/cpc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/catalogue/catalogue.h"
#include "convert/output/text_writer.h"

namespace convert {
namespace {

// The record head of every kind of key, each behind the heads before it, so
// that a head written past the room it asked for, or one that lost the CR
// of its line end, shows in the text.
TEST(InstanceRecordHeadTest, KeyRecordThenValueRecord) {
  TtpCategory devices;
  devices.isDevices = true;
  TtpCategory system;
  system.isSystem = true;
  struct Case {
    const TtpCategory* category;
    std::string key;
    std::string head;
  };
  const std::string longest(64, 'k');   // the longest key written directly
  const std::string longer(65, 'k');    // translated like any text
  const std::vector<Case> cases = {
      {&devices, "0A3", "4~0A3~1\r\n6"},
      {&devices, "", "4~~1\r\n6"},
      {&devices, longest, "4~" + longest + "~1\r\n6"},
      {&devices, longer, "4~" + longer + "~1\r\n6"},
      // A key never holds an LF; if one did, its line end would still be
      // CR LF.
      {&devices, "a\nb", "4~a\r\nb~1\r\n6"},
      {&devices, "a\rb", "4~a\rb~1\r\n6"},
      {&system, "SYS", "6"},
  };
  RecordBuffer out;
  std::string expected;
  // Enough heads to make the buffer grow more than once.
  for (int round = 0; round < 2000; ++round) {
    for (const Case& c : cases) {
      WriteInstanceRecordHead(out, *c.category, c.key);
      out.WriteChar('\n');
      expected += c.head + "\r\n";
    }
  }
  ASSERT_EQ(out.view().size(), expected.size());
  EXPECT_EQ(out.view(), expected);
}

}  // namespace
}  // namespace convert
