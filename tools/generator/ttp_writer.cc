#include "tools/generator/ttp_writer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <charconv>
#include <string_view>

#include "tools/generator/hash.h"

namespace ttp_generator {
namespace {

// The spellings of a number other than plain decimal, all read as the
// same value by a reader that takes fields the way "%i" and "%lli" do
// (sign, 0x, leading-zero octal, digits beyond 64 bits wrap).
enum class NumberForm {
  kHexLower,      // 0x1f
  kHexUpper,      // 0X1F
  kOctal,         // 037
  kSigned,        // +31, and -0 for 0
  kBlankPadded,   // " 31" or "  31  "
  kTabPadded,     // "\t31" or " \t31\t"
  kJunkAfter,     // 31ab, 31 kB, 31?, 31e3
  kWide,          // 31 + k * 2^64, k from 1 to 9: 21 digits
  kCount
};

constexpr std::string_view kJunkSuffixes[] = {"ab", " kB", "?", "e3"};
constexpr std::string_view kBlankPads[] = {" ", "  ", "\t", " \t"};

// The decimal digits of k * 2^64 + low (k below 10), into `out`; returns
// their number. Long division by 10 over four 32-bit limbs.
int WideDecimal(std::uint64_t k, std::uint64_t low, char* out) {
  std::array<std::uint64_t, 4> limbs = {k >> 32, k & 0xFFFFFFFFu, low >> 32,
                                        low & 0xFFFFFFFFu};
  char reversed[48];
  int n = 0;
  while (limbs[0] | limbs[1] | limbs[2] | limbs[3]) {
    std::uint64_t remainder = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t current = (remainder << 32) | limb;
      limb = current / 10;
      remainder = current % 10;
    }
    reversed[n++] = static_cast<char>('0' + remainder);
  }
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace

RowSpelling RowSpelling::For(const Options& o, int index) {
  RowSpelling spelling;
  spelling.numberFormsPercent = o.numberFormsPercent;
  spelling.junkFieldsPercent = o.junkFieldsPercent;
  spelling.messyLinesPercent = o.messyLinesPercent;
  spelling.crlf = !o.lfOnly;
  spelling.seed = Combine(Combine(o.seed, kSaltSpelling), static_cast<std::uint64_t>(index));
  return spelling;
}

std::uint64_t TtpWriter::Draw() {
  stream_ += 0x9E3779B97F4A7C15ull;
  return Mix(stream_);
}

bool TtpWriter::Chance(int percent) {
  return percent > 0 && Below(Draw(), 100) < static_cast<std::uint64_t>(percent);
}

void TtpWriter::BeginIrregularRow() {
  firstField_ = true;
  rowEnd_ = RowEnd::kPlain;
  if (!Chance(spelling_.messyLinesPercent)) return;
  switch (Below(Draw(), 3)) {
    case 0: {
      // A blank line: empty, or blanks and tabs only, with either line end.
      const std::uint64_t how = Draw();
      const std::uint64_t pad = Below(how, std::size(kBlankPads) + 1);
      if (pad < std::size(kBlankPads)) out_.Text(kBlankPads[pad]);
      if (Below(how << 32, 2) != 0) out_.Char('\r');
      out_.Char('\n');
      break;
    }
    case 1:
      rowEnd_ = RowEnd::kTrailingBlanks;
      break;
    default:
      rowEnd_ = RowEnd::kOtherLineEnd;
      break;
  }
}

void TtpWriter::EndIrregularRow() {
  if (rowEnd_ == RowEnd::kTrailingBlanks) {
    out_.Text(kBlankPads[Below(Draw(), std::size(kBlankPads))]);
    out_.EndLine();
  } else {
    if (!spelling_.crlf) out_.Char('\r');
    out_.Char('\n');
  }
  rowEnd_ = RowEnd::kPlain;
}

void TtpWriter::IrregularNumber(std::uint64_t value) {
  const bool first = firstField_;
  firstField_ = false;
  // A row's first field stays readable: the reader passes over a Devices
  // row whose first field reads as 0.
  if (!first && Chance(spelling_.junkFieldsPercent)) {
    if (Below(Draw(), 2) != 0) out_.Text("n/a");
    return;
  }
  if (!Chance(spelling_.numberFormsPercent)) {
    out_.UInt(value);
    return;
  }
  // `how` picks the form, `detail` (high and low half) its variant.
  const std::uint64_t how = Draw();
  const std::uint64_t detail = Mix(how);
  const auto form = static_cast<NumberForm>(
      Below(how, static_cast<std::uint64_t>(NumberForm::kCount)));
  char text[64];
  char* end = text;
  switch (form) {
    case NumberForm::kHexLower:
    case NumberForm::kHexUpper: {
      const bool upper = form == NumberForm::kHexUpper;
      *end++ = '0';
      *end++ = upper ? 'X' : 'x';
      char* digits = end;
      end = std::to_chars(end, text + sizeof text, value, 16).ptr;
      if (upper) {
        for (char* c = digits; c < end; ++c) {
          if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
        }
      }
      break;
    }
    case NumberForm::kOctal:
      *end++ = '0';
      end = std::to_chars(end, text + sizeof text, value, 8).ptr;
      break;
    case NumberForm::kSigned:
      *end++ = value == 0 ? '-' : '+';
      end = std::to_chars(end, text + sizeof text, value).ptr;
      break;
    case NumberForm::kBlankPadded:
    case NumberForm::kTabPadded: {
      // Blanks before the number are skipped, after it they end it.
      const bool tabs = form == NumberForm::kTabPadded;
      const std::string_view pad = kBlankPads[(tabs ? 2 : 0) + Below(detail, 2)];
      out_.Text(pad);
      end = std::to_chars(end, text + sizeof text, value).ptr;
      out_.Text(std::string_view(text, static_cast<std::size_t>(end - text)));
      if (Below(detail << 32, 2) != 0) out_.Text(pad);
      return;
    }
    case NumberForm::kJunkAfter: {
      end = std::to_chars(end, text + sizeof text, value).ptr;
      const std::string_view junk = kJunkSuffixes[Below(detail, std::size(kJunkSuffixes))];
      end = std::copy(junk.begin(), junk.end(), end);
      break;
    }
    case NumberForm::kWide:
    case NumberForm::kCount:
      end += WideDecimal(1 + Below(detail, 9), value, end);
      break;
  }
  out_.Text(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void TtpWriter::Header(const Options& o) {
  out_.Line("<VERSION: 5.2>");
  const bool symmetrix = o.systemType == SystemType::kSymmetrix;
  out_.Text(symmetrix ? "<Symmetrix: " : "<Clariion: ");
  out_.Text(o.host);
  out_.Line(">");
  out_.Line("<TIMEZONE: -5:0>");
  out_.Line("<TIME INTERVAL>");
  out_.UInt(static_cast<std::uint64_t>(o.intervalSeconds));
  out_.EndLine();
  out_.Line("<END>");
  out_.Line("<UCFG: System>");
  out_.Line(symmetrix ? "1.Model = VS-4800" : "1.Model = MS-960");
  out_.Line(symmetrix ? "2.MicrocodeVersion = 5.2.118" : "2.MicrocodeVersion = 3.26.40");
  out_.Line("3.MicrocodePatchLvl = 42");
  out_.Line("<END>");
  out_.Line("<UCFG: Disks>");
  out_.Text("1.DiskCount = ");
  out_.UInt(static_cast<std::uint64_t>(o.disks));
  out_.EndLine();
  out_.Line("2.DiskTechnologies = FC SATA EFD");
  out_.Line("<END>");
}

void TtpWriter::OpenCategoryTag(std::string_view tag, std::string_view separator,
                                std::size_t ordinal, const CategoryDef& category) {
  out_.Text(tag);
  out_.UInt(ordinal + 1);
  out_.Text(separator);
  out_.Char('1');  // the number of key columns
  out_.Text(separator);
  out_.UInt(category.metrics.size());
  out_.Text(separator);
  out_.Text(category.name);
}

void TtpWriter::MetricBlock(std::size_t ordinal, const CategoryDef& category) {
  OpenCategoryTag("<METRIC: ", ",", ordinal, category);
  out_.Line(">");
  out_.Text(category.keyName);
  out_.Line(",string,Key");
  for (const MetricDef& metric : category.metrics) out_.Line(DefinitionLine(metric));
  EndBlock();
}

void TtpWriter::Timestamp(std::string_view date, std::int64_t seconds) {
  out_.Text("<TIMESTAMP: ");
  out_.Text(date);
  out_.Text(", ");
  out_.TwoDigits(static_cast<int>(seconds / 3600));
  out_.TwoDigits(static_cast<int>(seconds / 60 % 60));
  out_.TwoDigits(static_cast<int>(seconds % 60));
  out_.Line(">");
}

void TtpWriter::BeginData(std::size_t ordinal, const CategoryDef& category,
                          std::size_t rows) {
  OpenCategoryTag("<DATA: ", ", ", ordinal, category);
  out_.Text(", ");
  out_.UInt(rows);
  out_.Line(">");
}

}  // namespace ttp_generator
