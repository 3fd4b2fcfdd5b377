// Parser of registry export files, used by the POSIX settings store.
#include "platform/registry_export.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kHeaderVersion5 =
    "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderVersion4 = "REGEDIT4";

// One UTF-16 code unit as a byte: the byte itself below 256, '?' otherwise
// (the code units of Latin-1 keep their byte; others have none).
char CodeUnitToByte(unsigned unit) {
  return unit < 256 ? static_cast<char>(unit) : '?';
}

// UTF-16LE bytes to one byte per code unit. An odd last byte stands for a
// unit of its own.
std::string Utf16ToBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    unsigned unit = static_cast<unsigned char>(bytes[i]);
    if (i + 1 < bytes.size()) {
      unit |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1]))
              << 8;
    }
    out += CodeUnitToByte(unit);
  }
  return out;
}

// The file's text as bytes, whatever encoding it was saved in.
std::string DecodeFile(std::string_view content) {
  if (content.starts_with("\xFF\xFE")) return Utf16ToBytes(content.substr(2));
  if (content.starts_with("\xEF\xBB\xBF")) return std::string(content.substr(3));
  return std::string(content);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A key path with the HKLM abbreviation spelled out.
std::string FullKeyPath(std::string_view path) {
  if (StartsWithIgnoringCase(path, "HKLM\\")) {
    return "HKEY_LOCAL_MACHINE" + std::string(path.substr(4));
  }
  return std::string(path);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Data of a value as the registry hands them to an ANSI query.
struct ValueData {
  std::string bytes;
  std::size_t reportedSize = 0;  // what the query would need, in bytes
};

// Reads a quoted text starting at text[0] == '"' with the escapes \\ and
// \". Stores the unescaped text and the rest after the closing quote.
// False when the closing quote is missing.
bool ReadQuoted(std::string_view text, std::string* unescaped,
                std::string_view* rest) {
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      *unescaped = std::move(out);
      *rest = text.substr(i + 1);
      return true;
    }
    if (c == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '\\' || text[i + 1] == '"')) {
      out += text[i + 1];
      ++i;
      continue;
    }
    out += c;
  }
  return false;
}

// "2a,00, 1f" to bytes; an empty list is no bytes. Nullopt when an item is
// not one or two hex digits.
std::optional<std::string> ParseHexList(std::string_view list) {
  std::string bytes;
  list = TrimRight(TrimLeft(list));
  if (list.empty()) return bytes;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = TrimRight(TrimLeft(list.substr(0, comma)));
    if (item.empty() || item.size() > 2) return std::nullopt;
    int value = 0;
    for (const char c : item) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    bytes += static_cast<char>(value);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return bytes;
}

// What a value line defines: data, a deletion, or nothing readable.
struct ValueDefinition {
  bool deletes = false;
  ValueData data;
};

std::optional<ValueDefinition> ParseValueData(std::string_view data,
                                              bool version5) {
  data = TrimLeft(data);
  ValueDefinition definition;
  if (data == "-") {
    definition.deletes = true;
    return definition;
  }
  if (data.starts_with('"')) {
    std::string text;
    std::string_view rest;
    if (!ReadQuoted(data, &text, &rest)) return std::nullopt;
    definition.data.reportedSize = text.size() + 1;  // with its terminator
    definition.data.bytes = std::move(text);
    return definition;
  }
  if (StartsWithIgnoringCase(data, "dword:")) {
    const std::string_view digits = TrimRight(data.substr(6));
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    for (int i = 0; i < 4; ++i) {
      definition.data.bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    definition.data.reportedSize = 4;
    return definition;
  }
  if (StartsWithIgnoringCase(data, "hex")) {
    std::string_view rest = data.substr(3);
    unsigned type = 3;  // plain hex: binary
    if (rest.starts_with('(')) {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos || close == 1 || close > 9) {
        return std::nullopt;
      }
      type = 0;
      for (const char c : rest.substr(1, close - 1)) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        type = type * 16 + static_cast<unsigned>(digit);
      }
      rest.remove_prefix(close + 1);
    }
    if (!rest.starts_with(':')) return std::nullopt;
    std::optional<std::string> bytes = ParseHexList(rest.substr(1));
    if (!bytes) return std::nullopt;
    // The string types come back from an ANSI query converted from UTF-16,
    // one byte per code unit.
    const bool stringType = type == 1 || type == 2 || type == 7;
    if (stringType && version5) *bytes = Utf16ToBytes(*bytes);
    definition.data.reportedSize = bytes->size();
    definition.data.bytes = std::move(*bytes);
    return definition;
  }
  return std::nullopt;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(TrimRight(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

ExportLookup FindExportedValue(std::string_view content,
                               std::string_view keyPath,
                               std::string_view valueName, std::string* text) {
  const std::string decoded = DecodeFile(content);
  const std::vector<std::string_view> lines = SplitLines(decoded);
  if (lines.empty()) return ExportLookup::kNotAnExport;
  const bool version5 = lines[0] == kHeaderVersion5;
  if (!version5 && lines[0] != kHeaderVersion4) {
    return ExportLookup::kNotAnExport;
  }

  const std::string wantedKey = FullKeyPath(keyPath);
  bool keyExists = false;
  bool inKey = false;
  std::optional<ValueData> value;

  for (std::size_t index = 1; index < lines.size(); ++index) {
    const std::string_view line = TrimLeft(lines[index]);
    if (line.empty() || line.starts_with(';')) continue;

    if (line.starts_with('[')) {
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) {
        inKey = false;
        continue;
      }
      std::string_view path = line.substr(1, close - 1);
      const bool deletion = path.starts_with('-');
      if (deletion) path.remove_prefix(1);
      const bool matches = EqualsIgnoringCase(FullKeyPath(path), wantedKey);
      if (deletion) {
        if (matches) {
          keyExists = false;
          value.reset();
        }
        inKey = false;
      } else {
        inKey = matches;
        if (matches) keyExists = true;
      }
      continue;
    }

    // Anything else but a value line ("Name"=... or the default value
    // @=...) is passed over.
    const bool defaultValue = line.starts_with('@');
    std::string name;
    std::string_view afterName;
    if (defaultValue) {
      afterName = line.substr(1);
    } else if (!line.starts_with('"') ||
               !ReadQuoted(line, &name, &afterName)) {
      continue;
    }
    afterName = TrimLeft(afterName);
    if (!afterName.starts_with('=')) continue;
    std::string data(TrimLeft(afterName.substr(1)));
    // A hex list goes on over the lines that follow a line ending in ''.
    // They are joined for every value, wanted or not, so that none of them
    // is ever read as a line of its own.
    if (StartsWithIgnoringCase(data, "hex")) {
      while (data.ends_with('\\') && index + 1 < lines.size()) {
        data.pop_back();
        ++index;
        data += TrimLeft(lines[index]);
      }
    }
    if (!inKey || defaultValue || !EqualsIgnoringCase(name, valueName)) {
      continue;
    }
    std::optional<ValueDefinition> definition = ParseValueData(data, version5);
    if (!definition) continue;
    if (definition->deletes) {
      value.reset();
    } else {
      value = std::move(definition->data);
    }
  }

  if (!keyExists) return ExportLookup::kNoKey;
  if (!value) return ExportLookup::kNoValue;
  if (value->reportedSize > kSettingDataLimit) return ExportLookup::kTooLarge;
  const std::size_t zero = value->bytes.find('\0');
  *text = value->bytes.substr(0, zero);
  return ExportLookup::kFound;
}

}  // namespace platform
