// The registry export parser is the POSIX settings store's; Windows reads
// the registry itself.
#if !defined(_WIN32)

#include "platform/registry_export.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The second CR LF makes the blank line after the header, so a section can be appended directly.
// Cases that need another header, or none, build their content without Export5.
constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00\r\n\r\n";
// Ends in CR LF so that value lines can follow at once. A case can add it a second time to come
// back to the agent's key after another section.
constexpr const char* kSection =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n";

// A version 5.00 export of the agent's key with the given value lines.
std::string Export5(const std::string& valueLines) {
  return std::string(kHeader5) + kSection + valueLines;
}

// Two hex digits per byte, comma-separated, as the registry editor writes.
std::string HexList(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string list;
  // Taken as unsigned char because plain char may be signed: a byte such as 0xE9 would turn
  // negative and b >> 4 would index before the table. As it is, 0xE9 gives 14 and 9, so "e9".
  for (const unsigned char b : bytes) {
    // The comma goes before each byte but the first: "AB" becomes "41,42", and empty input stays
    // an empty list.
    if (!list.empty()) list += ',';
    list += kDigits[b >> 4];
    list += kDigits[b & 15];
  }
  return list;
}

// Each character as a UTF-16LE code unit.
std::string Utf16(const std::string& text) {
  std::string out;
  // The high byte is fixed at zero, so this holds only for characters up to U+00FF; "D:" becomes
  // 44 00 3a 00. No terminator is added: a caller that wants one appends two zero bytes.
  for (const char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

struct Lookup {
  ExportLookup outcome;
  std::string text;
};

Lookup Find(const std::string& content, const char* name = "DataDirectory") {
  // The marker tells a text that was not written from an empty string that was found, which is a
  // valid answer.
  std::string text = "(untouched)";
  const ExportLookup outcome =
      FindExportedValue(content, kAgentSettingsKeyPath, name, &text);
  return {outcome, text};
}

struct Case {
  const char* what;
  std::string content;
  ExportLookup outcome;
  std::string text;  // "(untouched)" for every outcome but kFound
};

// Looks each case up under Find's default name, DataDirectory. EXPECT rather than ASSERT lets the
// remaining cases run after a failure, and `what` says which one failed.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Lookup got = Find(c.content);
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    EXPECT_EQ(got.text, c.text) << c.what;
  }
}

constexpr ExportLookup kFound = ExportLookup::kFound;
const std::string kUntouched = "(untouched)";

TEST(RegistryExportTest, PresenceOfFileKeyAndValue) {
  // Lines take effect in file order, so the last valid one decides: "new" replaces "old", and a
  // deletion undoes a value that was already found. Deleting the value gives kNoValue, deleting
  // the key kNoKey. A subkey's section does not count as the key itself. A definition that cannot
  // be parsed changes nothing, which is why "good" survives three of them.
  RunCases({
      {"string", Export5("\"DataDirectory\"=\"D:\\\\agent\\\\data\"\r\n"), kFound,
       "D:\\agent\\data"},
      {"empty string", Export5("\"DataDirectory\"=\"\"\r\n"), kFound, ""},
      {"no header", std::string(kSection) + "\"DataDirectory\"=\"x\"\r\n",
       ExportLookup::kNotAnExport, kUntouched},
      {"empty file", "", ExportLookup::kNotAnExport, kUntouched},
      {"no such key",
       std::string(kHeader5) +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\Other]\r\n"
           "\"DataDirectory\"=\"x\"\r\n",
       ExportLookup::kNoKey, kUntouched},
      {"value only in a subkey",
       std::string(kHeader5) +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv\\Sub]\r\n"
           "\"DataDirectory\"=\"x\"\r\n",
       ExportLookup::kNoKey, kUntouched},
      {"no such value", Export5("\"EMCDataDirectory\"=\"x\"\r\n"),
       ExportLookup::kNoValue, kUntouched},
      {"value deleted", Export5("\"DataDirectory\"=\"x\"\r\n\"DataDirectory\"=-\r\n"),
       ExportLookup::kNoValue, kUntouched},
      {"key deleted",
       Export5("\"DataDirectory\"=\"x\"\r\n") +
           "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n",
       ExportLookup::kNoKey, kUntouched},
      {"later definition overrides",
       Export5("\"DataDirectory\"=\"old\"\r\n\r\n") +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"DataDirectory\"=\"other\"\r\n" +
           kSection + "\"DataDirectory\"=\"new\"\r\n",
       kFound, "new"},
      {"malformed definition passed over",
       Export5("\"DataDirectory\"=\"good\"\r\n\"DataDirectory\"=bogus\r\n"
               "\"DataDirectory\"=\"unclosed\r\n\"DataDirectory\"=dword:xyz\r\n"),
       kFound, "good"},
  });
}

TEST(RegistryExportTest, SyntaxAsTheRegistryEditorWritesIt) {
  // Within quotes a backslash escapes only a quote or another backslash; in C:\data the one before
  // the d is kept as text. In the comment case the deletion of the key comes after the value, so
  // taking that line for a real one would give kNoKey instead of "x".
  RunCases({
      {"escaped quote and backslash",
       Export5("\"DataDirectory\"=\"a\\\"b\\\\c\"\r\n"), kFound, "a\"b\\c"},
      {"other backslash kept", Export5("\"DataDirectory\"=\"C:\\data\"\r\n"),
       kFound, "C:\\data"},
      {"REGEDIT4 and LF line ends",
       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\n"
       "\"DataDirectory\"=\"x\"\n",
       kFound, "x"},
      {"names and key path in any case",
       std::string(kHeader5) +
           "[hkey_local_machine\\software\\QUORVEX\\rireririv]\r\n"
           "\"DATADIRECTORY\"=\"x\"\r\n",
       kFound, "x"},
      {"HKLM abbreviation",
       std::string(kHeader5) +
           "[HKLM\\SOFTWARE\\Quorvex\\RIREririv]\r\n\"DataDirectory\"=\"x\"\r\n",
       kFound, "x"},
      {"comments and blank lines",
       Export5("; \"DataDirectory\"=\"commented\"\r\n\r\n  \r\n"
               "\"DataDirectory\"=\"x\"\r\n;[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n"),
       kFound, "x"},
      {"value name that only starts alike",
       Export5("\"DataDirectoryOld\"=\"x\"\r\n"), ExportLookup::kNoValue,
       kUntouched},
      {"name with an escaped quote is another name",
       Export5("\"Data\\\"Directory\"=\"x\"\r\n"), ExportLookup::kNoValue,
       kUntouched},
  });
}

TEST(RegistryExportTest, TypedDataTakenAsText) {
  // The two zero bytes form one UTF-16 terminator. The hex(1) case below has none and must still
  // give its whole text.
  const std::string expandUtf16 = HexList(Utf16("%SystemRoot%\\ttp") + '\0' + '\0');
  // The header decides how hex(2) is read: UTF-16 units under version 5.00, single bytes under
  // REGEDIT4. A dword is read as its four bytes, lowest first: 0000002a is 2a 00 00 00 and stops
  // after "*", while 44434241 is 41 42 43 44, holds no zero and gives all of "ABCD".
  RunCases({
      {"expandable string stays literal",
       Export5("\"DataDirectory\"=hex(2):" + expandUtf16 + "\r\n"), kFound,
       "%SystemRoot%\\ttp"},
      {"expandable string in REGEDIT4 is bytes",
       "REGEDIT4\r\n\r\n" + std::string(kSection) + "\"DataDirectory\"=hex(2):" +
           HexList(std::string("%TEMP%x") + '\0') + "\r\n",
       kFound, "%TEMP%x"},
      {"hex(1) string", Export5("\"DataDirectory\"=hex(1):" + HexList(Utf16("D:\\a")) + "\r\n"),
       kFound, "D:\\a"},
      {"dword, little-endian", Export5("\"DataDirectory\"=dword:0000002a\r\n"),
       kFound, "*"},
      {"dword without zero byte", Export5("\"DataDirectory\"=dword:44434241\r\n"),
       kFound, "ABCD"},
      {"dword zero", Export5("\"DataDirectory\"=dword:00000000\r\n"), kFound, ""},
      {"binary up to the first zero byte",
       Export5("\"DataDirectory\"=hex:41,42,00,43\r\n"), kFound, "AB"},
      {"empty binary", Export5("\"DataDirectory\"=hex:\r\n"), kFound, ""},
      {"hex list continued over lines",
       Export5("\"DataDirectory\"=hex(2):44,00,3a,00,5c,00,\\\r\n"
               "  61,00,62,00,\\\r\n  00,00\r\n\"Next\"=\"n\"\r\n"),
       kFound, "D:\\ab"},
  });
}

TEST(RegistryExportTest, FileEncodings) {
  // é (U+00E9) keeps its byte; € (U+20AC) has none and becomes '?'.
  const std::string text = Export5("\"DataDirectory\"=\"D:\\\\caf\xE9 \x01\"\r\n");
  std::string utf16 = "\xFF\xFE";
  for (const char c : text) {
    // Utf16 cannot make this character, as its high byte is not zero. The \x01 in the text marks
    // the place where its two bytes, low byte first, go in.
    if (c == '\x01') {
      utf16 += "\xAC\x20";  // U+20AC in place of the marker
    } else {
      utf16 += c;
      utf16 += '\0';
    }
  }
  RunCases({
      {"UTF-16LE with byte-order mark", utf16, kFound, "D:\\caf\xE9 ?"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + Export5("\"DataDirectory\"=\"x\"\r\n"),
       kFound, "x"},
  });
}

TEST(RegistryExportTest, DataSizeLimitAsTheQueryCountsIt) {
  const std::string fits(1023, 'a');  // 1023 characters and the terminator
  // The limit is 1024 bytes of data with a string's terminator counted, so 1023 characters fit and
  // 1024 do not. Counting comes after decoding: an escaped backslash is one character, and 1024
  // UTF-16 units count as 1024 although they fill 2048 bytes in the file. Binary data need no
  // terminator and may use all 1024. Unlike a malformed line, a value that is too large still
  // replaces the earlier one.
  RunCases({
      {"string of 1023", Export5("\"DataDirectory\"=\"" + fits + "\"\r\n"), kFound, fits},
      {"string of 1024", Export5("\"DataDirectory\"=\"" + fits + "a\"\r\n"),
       ExportLookup::kTooLarge, kUntouched},
      {"escapes count once",
       Export5("\"DataDirectory\"=\"" + std::string(1022, 'a') + "\\\\\"\r\n"), kFound,
       std::string(1022, 'a') + "\\"},
      {"1024 bytes without zero taken whole",
       Export5("\"DataDirectory\"=hex:" + HexList(std::string(1024, 'b')) + "\r\n"),
       kFound, std::string(1024, 'b')},
      {"1025 bytes", Export5("\"DataDirectory\"=hex:" + HexList(std::string(1025, 'b')) + "\r\n"),
       ExportLookup::kTooLarge, kUntouched},
      {"UTF-16 of 1024 units is 1024 bytes",
       Export5("\"DataDirectory\"=hex(2):" + HexList(Utf16(fits) + '\0' + '\0') + "\r\n"),
       kFound, fits},
      {"UTF-16 of 1025 units",
       Export5("\"DataDirectory\"=hex(2):" + HexList(Utf16(fits + "a") + '\0' + '\0') + "\r\n"),
       ExportLookup::kTooLarge, kUntouched},
      {"too large hides an earlier value",
       Export5("\"DataDirectory\"=\"x\"\r\n\"DataDirectory\"=\"" + fits + "a\"\r\n"),
       ExportLookup::kTooLarge, kUntouched},
  });
}

}  // namespace
}  // namespace platform

#endif  // !defined(_WIN32)
