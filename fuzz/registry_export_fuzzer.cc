// Fuzz target: the settings-file parser (FindExportedValue).
//
// Input layout:
//   byte 0   bit 0 clear: the rest is the file's bytes as they are; the
//            parser must not crash or read beyond them, a value found holds
//            no NUL and fits the setting limit, nothing is stored on other
//            outcomes, and looking the key up as HKLM\... or the value in
//            another letter case gives the same outcome.
//            bit 0 set: the rest drives a writer of a well-formed export
//            (below), and the outcome and text must be those of a plain
//            reading of what was written.
//
// The well-formed export: bit 1 chooses REGEDIT4 over version 5.00, bit 2
// LF over CR LF line ends, bits 3-4 the encoding of a version 5.00 file
// (plain, UTF-16LE behind its mark, UTF-8 behind its mark). Then each byte
// is one line (its low three bits choose which; more bytes give its
// details): a key opened or deleted, a string value, a value deleted, an
// expandable string in hex over several lines, a dword, a comment or a
// blank line.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/registry_export.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::Escaped;
using fuzz_support::Fail;
using platform::ExportLookup;
using platform::FindExportedValue;

constexpr std::string_view kLookupNames[2] = {"DataDirectory", "EMCDataDirectory"};
constexpr std::string_view kUnset = "\x01unset";

const char* OutcomeName(ExportLookup outcome) {
  switch (outcome) {
    case ExportLookup::kFound: return "found";
    case ExportLookup::kNotAnExport: return "not an export";
    case ExportLookup::kNoKey: return "no key";
    case ExportLookup::kNoValue: return "no value";
    case ExportLookup::kTooLarge: return "too large";
  }
  return "?";
}

struct Lookup {
  ExportLookup outcome;
  std::string text;
};

Lookup Find(std::string_view content, std::string_view key, std::string_view name) {
  Lookup lookup{ExportLookup::kNotAnExport, std::string(kUnset)};
  lookup.outcome = FindExportedValue(content, key, name, &lookup.text);
  return lookup;
}

void ExpectSameLookup(const Lookup& got, const Lookup& expected, const std::string& what) {
  if (got.outcome != expected.outcome) {
    Fail(what + ": " + OutcomeName(got.outcome) + ", expected " +
         OutcomeName(expected.outcome));
  }
  fuzz_support::ExpectSame(got.text, expected.text, what + ", text");
}

void CheckRawBytes(std::string_view content) {
  for (const std::string_view name : kLookupNames) {
    const Lookup lookup = Find(content, platform::kAgentSettingsKeyPath, name);
    const std::string what = "value " + std::string(name);
    if (lookup.outcome == ExportLookup::kFound) {
      if (lookup.text.find('\0') != std::string::npos) Fail(what + ": text holds a NUL");
      if (lookup.text.size() >= platform::kSettingDataLimit + 1) {
        Fail(what + ": text beyond the setting limit");
      }
    } else if (lookup.text != kUnset) {
      Fail(what + ": text stored without a value found");
    }
    // The same key as HKLM\..., the same name in capitals.
    std::string shortKey = "HKLM" + std::string(platform::kAgentSettingsKeyPath.substr(18));
    ExpectSameLookup(Find(content, shortKey, name), lookup, what + " under " + shortKey);
    std::string upper(name);
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    ExpectSameLookup(Find(content, platform::kAgentSettingsKeyPath, upper), lookup,
                     what + " as " + upper);
  }
}

// Key paths and value names the writer uses; the first of each refers to
// what is looked up, in other spellings further on.
constexpr std::string_view kKeyPaths[8] = {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv",
    "hkey_local_machine\\software\\quorvex\\rireririv",
    "HKLM\\SOFTWARE\\Quorvex\\RIREririv",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv\\Sub",
    "HKEY_CURRENT_USER\\SOFTWARE\\Quorvex\\RIREririv",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIRErir v",
    "HKLM\\software\\QUORVEX\\rireririv",
};
constexpr bool kKeyMatches[8] = {true, true, true, false, false, false, false, true};

constexpr std::string_view kValueNames[8] = {
    "DataDirectory", "EMCDataDirectory", "datadirectory", "EMCDATADIRECTORY",
    "Data\\\"Directory", "DataDirectory ", "Other", "DataDirector"};
// Which looked-up name each one is (0, 1) or none (-1).
constexpr int kNameIs[8] = {0, 1, 0, 1, -1, -1, -1, -1};

// What a plain reading of the written lines finds for one value.
struct ModelValue {
  std::string bytes;
  std::size_t reportedSize = 0;
};

// Writes a well-formed export from the input and keeps, alongside, what
// a plain reading of it finds.
class ExportWriter {
 public:
  ExportWriter(fuzz_support::InputBytes& input, std::uint8_t control)
      : input_(input),
        version4_((control & 2) != 0),
        eol_((control & 4) != 0 ? "\n" : "\r\n") {
    encoding_ = version4_ ? 0 : (control >> 3) % 3;
    Line(version4_ ? "REGEDIT4" : "Windows Registry Editor Version 5.00");
  }

  void WriteLines() {
    int lines = 0;
    while (!input_.empty() && ++lines <= 200) {
      const std::uint8_t op = input_.Byte();
      switch (op & 7) {
        case 0: OpenKey(op >> 3); break;
        case 1: DeleteKey(op >> 3); break;
        case 2: StringValue(op >> 3); break;
        case 3: DeleteValue(op >> 3); break;
        case 4: HexStringValue(op >> 3); break;
        case 5: DwordValue(op >> 3); break;
        case 6: Line("; " + Text(input_.Byte() % 40, false)); break;
        default: Line(""); break;
      }
    }
  }

  // The file's bytes in the chosen encoding.
  std::string Bytes() const {
    if (encoding_ == 1) {
      std::string wide = "\xFF\xFE";
      for (const char c : text_) {
        wide += c;
        wide += '\0';
      }
      return wide;
    }
    if (encoding_ == 2) return "\xEF\xBB\xBF" + text_;
    return text_;
  }

  Lookup Expected(int name) const {
    Lookup lookup{ExportLookup::kNoKey, std::string(kUnset)};
    if (!keyExists_) return lookup;
    const std::optional<ModelValue>& value = values_[name];
    lookup.outcome = ExportLookup::kNoValue;
    if (!value) return lookup;
    lookup.outcome = ExportLookup::kTooLarge;
    if (value->reportedSize > platform::kSettingDataLimit) return lookup;
    lookup.outcome = ExportLookup::kFound;
    lookup.text = value->bytes.substr(0, value->bytes.find('\0'));
    return lookup;
  }

 private:
  void Line(const std::string& line) { text_ += line + eol_; }

  // `length` characters from the input: any byte but NUL, CR and LF (and,
  // when `quoted`, '"' and '\' come escaped; the caller gets them plain
  // through *plain).
  std::string Text(std::size_t length, bool quoted, std::string* plain = nullptr) {
    std::string written;
    for (std::size_t i = 0; i < length; ++i) {
      char c = static_cast<char>(input_.empty() ? 'x' : input_.Byte());
      if (c == '\0' || c == '\r' || c == '\n') c = '_';
      if (plain != nullptr) *plain += c;
      if (quoted && (c == '"' || c == '\\')) written += '\\';
      written += c;
    }
    return written;
  }

  // Lengths up to 511, and one in four around the setting limit (1000 to
  // 1047 characters).
  std::size_t Length(unsigned bits) {
    if ((bits & 3) == 3) return 1000 + input_.Byte() % 48;
    return input_.Byte() | ((bits & 1u) << 8);
  }

  void OpenKey(unsigned bits) {
    Line("[" + std::string(kKeyPaths[bits & 7]) + "]");
    inKey_ = kKeyMatches[bits & 7];
    if (inKey_) keyExists_ = true;
  }

  void DeleteKey(unsigned bits) {
    Line("[-" + std::string(kKeyPaths[bits & 7]) + "]");
    if (kKeyMatches[bits & 7]) {
      keyExists_ = false;
      values_[0].reset();
      values_[1].reset();
    }
    inKey_ = false;
  }

  std::string NameLine(unsigned bits) {
    return "\"" + std::string(kValueNames[bits & 7]) + "\"=";
  }

  void Set(unsigned bits, std::optional<ModelValue> value) {
    const int name = kNameIs[bits & 7];
    if (inKey_ && name >= 0) values_[name] = std::move(value);
  }

  void StringValue(unsigned bits) {
    std::string plain;
    const std::string written = Text(Length(bits >> 3), true, &plain);
    Line(NameLine(bits) + "\"" + written + "\"");
    const std::size_t size = plain.size() + 1;
    Set(bits, ModelValue{std::move(plain), size});
  }

  void DeleteValue(unsigned bits) {
    Line(NameLine(bits) + "-");
    Set(bits, std::nullopt);
  }

  // hex(2): the text with its terminator, UTF-16LE in a version 5.00 file,
  // bytes in REGEDIT4, a few items per line.
  void HexStringValue(unsigned bits) {
    std::string plain;
    Text(Length(bits >> 3), false, &plain);
    const std::size_t perLine = 1 + input_.Byte() % 40;
    std::string line = NameLine(bits) + "hex(2):";
    std::size_t items = 0;
    auto item = [&](unsigned char byte) {
      if (items != 0) {
        line += ',';
        if (items % perLine == 0) {
          line += '\\';
          Line(line);
          line = "  ";
        }
      }
      static const char kHex[] = "0123456789abcdef";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
      ++items;
    };
    for (const char c : plain + '\0') {
      item(static_cast<unsigned char>(c));
      if (!version4_) item(0);
    }
    Line(line);
    const std::size_t size = plain.size() + 1;
    Set(bits, ModelValue{plain + '\0', size});
  }

  void DwordValue(unsigned bits) {
    const std::uint32_t value = static_cast<std::uint32_t>(input_.Bits(4));
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    Line(NameLine(bits) + "dword:" + digits);
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    Set(bits, ModelValue{bytes, 4});
  }

  fuzz_support::InputBytes& input_;
  const bool version4_;
  const std::string eol_;
  int encoding_ = 0;
  std::string text_;
  bool inKey_ = false;
  bool keyExists_ = false;
  std::optional<ModelValue> values_[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputBytes input(data, size);
  const std::uint8_t control = input.Byte();
  if ((control & 1) == 0) {
    CheckRawBytes(input.Rest());
    return 0;
  }
  ExportWriter writer(input, control);
  writer.WriteLines();
  const std::string content = writer.Bytes();
  for (int name = 0; name < 2; ++name) {
    const Lookup got = Find(content, platform::kAgentSettingsKeyPath, kLookupNames[name]);
    const Lookup expected = writer.Expected(name);
    if (got.outcome != expected.outcome || got.text != expected.text) {
      ExpectSameLookup(got, expected,
                       "value " + std::string(kLookupNames[name]) + " of \"" +
                           Escaped(content.substr(0, 3000)) + "\"");
    }
  }
  return 0;
}
