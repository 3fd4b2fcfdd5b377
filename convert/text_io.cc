#include "convert/text_io.h"

#include "convert/decimal_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace convert {
namespace {

// The bytes of the file that decide one piece: kMaxLinePiece characters
// after translation, plus the CR that a CR LF end drops, or, for a piece
// without LF, the byte after it that shows that no CR LF end comes there.
constexpr std::size_t kPieceWindow = kMaxLinePiece + 1;
constexpr char kEndOfFileByte = 0x1A;

// For a normal double whose significand is shifted right by `shift` (0 to
// 60) to give hundredths: the digit count of the units of the smallest such
// value, and the hundredths from which one more digit is needed (the power
// of ten the range reaches, or never when it reaches none). The hundredths
// of these doubles lie in [2^52 * 100 >> shift, ceil(2^53 * 100 / 2^shift)],
// a range that spans at most one power of ten.
struct UnitDigits {
  int digits;
  std::uint64_t threshold;
};

constexpr std::array<UnitDigits, 61> kUnitDigits = [] {
  std::array<UnitDigits, 61> table{};
  for (int shift = 0; shift <= 60; ++shift) {
    const std::uint64_t low = (std::uint64_t{100} << 52) >> shift;
    int digits = 1;
    for (std::uint64_t units = low / 100; units >= 10; units /= 10) ++digits;
    // The first power of ten above low * 100 / 100 that adds a digit:
    // hundredths from 10^(digits + 2) on.
    std::uint64_t threshold = 100;
    for (int d = 0; d < digits; ++d) threshold *= 10;
    table[static_cast<std::size_t>(shift)] = {digits, threshold};
  }
  return table;
}();

}  // namespace

char* FormatFixed2(double value, char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  // value = significand * 2^exponent exactly.
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (biased == 0x7FF || exponent > 0) {
    // inf, nan, and magnitudes of 2^53 and more.
    return std::to_chars(out, out + kFixed2Room, value,
                         std::chars_format::fixed, 2).ptr;
  }
  // Hundredths: significand * 100 / 2^-exponent, rounded half to even.
  // significand * 100 < 2^60, so it fits, and from a shift of 61 on the
  // quotient is below one half.
  const std::uint64_t scaled = significand * 100;
  const int shift = -exponent;
  std::uint64_t hundredths = 0;
  if (shift == 0) {
    hundredths = scaled;
  } else if (shift <= 60) {
    hundredths = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Without branches: which way a value rounds is not predictable.
    hundredths += static_cast<std::uint64_t>(rest > half) |
                  (static_cast<std::uint64_t>(rest == half) & hundredths & 1);
  }
  if ((bits >> 63) != 0) *out++ = '-';  // "%.2f" keeps the sign of -0.001
  const std::uint64_t units = hundredths / 100;
  const std::size_t pair = static_cast<std::size_t>(hundredths - units * 100) * 2;
  // The digit count of the units from the shift alone, but for one
  // comparison: it decides where the next output starts, so it is kept off
  // the chain of multiplications that yields the digits.
  int digits = 1;  // subnormals and shifts past 60 have no hundredth
  if (biased != 0 && shift <= 60) {
    const UnitDigits& known = kUnitDigits[static_cast<std::size_t>(shift)];
    digits = known.digits + (hundredths >= known.threshold ? 1 : 0);
  }
  char* const end = out + digits;
  decimal_detail::PutDigitsBefore(units, end);
  end[0] = '.';
  end[1] = decimal_detail::kDigitPairs[pair];
  end[2] = decimal_detail::kDigitPairs[pair + 1];
  return end + 3;
}

// Each block is read behind room for a piece window: the unread tail of
// the block before, which is shorter (a longer one holds a whole piece and
// is handed out first), is put there.
LineReader::LineReader(ReadMode mode)
    : blocks_(kPieceWindow, mode), buffer_(blocks_.NewBuffer()) {}

LineReader::~LineReader() { Close(); }

bool LineReader::Open(std::string_view path) {
  Close();
  platform::FilePtr file = platform::OpenForReading(path);
  if (!file) return false;
  Adopt(std::move(file));
  return true;
}

// Adopt and Close drop the unread bytes but leave the buffer as it is, so
// that the last piece of an earlier file stays readable.
void LineReader::Adopt(platform::FilePtr file) {
  Close();
  file_ = std::move(file);
  blocks_.Start(file_.get());
  begin_ = nul_ = angle_ = end_;
  eof_ = false;
}

void LineReader::Close() {
  blocks_.Stop();  // before the file goes: a thread may be reading it
  file_.reset();
  begin_ = nul_ = angle_ = end_;
  eof_ = true;
}

std::size_t LineReader::Find(char byte, std::size_t from) const {
  const void* found = std::memchr(buffer_.get() + from, byte, end_ - from);
  return found == nullptr
             ? end_
             : static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
}

bool LineReader::Refill() {
  if (eof_ || !file_) return false;
  BlockReader::Buffer block;
  std::size_t got = blocks_.Next(&block);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  char* const bytes = block.get() + kPieceWindow;
  const void* stop = std::memchr(bytes, kEndOfFileByte, got);
  if (stop != nullptr) {
    got = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    eof_ = true;
    if (got == 0) {
      blocks_.Recycle(std::move(block));
      return false;
    }
  }
  // The unread tail goes right in front of the new bytes. A NUL or '<'
  // found in it keeps its place in it; when there was none, the search goes
  // on in the new bytes.
  const std::size_t tail = end_ - begin_;
  const std::size_t at = kPieceWindow - tail;
  std::memcpy(block.get() + at, buffer_.get() + begin_, tail);
  const bool nulInTail = nul_ < end_;
  const bool angleInTail = angle_ < end_;
  const std::size_t nulMoved = nul_ - begin_ + at;
  const std::size_t angleMoved = angle_ - begin_ + at;
  blocks_.Recycle(std::move(buffer_));
  buffer_ = std::move(block);
  begin_ = at;
  end_ = kPieceWindow + got;
  nul_ = nulInTail ? nulMoved : Find('\0', kPieceWindow);
  angle_ = angleInTail ? angleMoved : Find('<', kPieceWindow);
  return true;
}

bool LineReader::ReadLine(std::string_view* line) {
  for (;;) {
    char* const start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const std::size_t window = available < kPieceWindow ? available : kPieceWindow;
    char* const lf = static_cast<char*>(std::memchr(start, '\n', window));
    std::size_t consumed = 0;  // bytes of the file the piece takes
    std::size_t length = 0;    // characters of the piece after translation
    if (lf != nullptr) {
      consumed = static_cast<std::size_t>(lf - start) + 1;
      // Only the CR right before the LF can be the CR of a CR LF pair: the
      // piece holds no other LF. (A piece never starts with the LF of a
      // pair: the piece before would have taken it.)
      const bool crLf = lf != start && lf[-1] == '\r';
      length = consumed - (crLf ? 1 : 0);
      if (length > kMaxLinePiece) {
        // 4095 characters come before the LF: a piece without it.
        consumed = length = kMaxLinePiece;
      } else if (crLf) {
        // The pair arrives as one LF: the LF takes the CR's place, and the
        // LF behind it, outside the piece, is passed over with it.
        lf[-1] = '\n';
      }
    } else if (available < kPieceWindow && Refill()) {
      // Too few bytes to decide the piece (a CR at the end of a block may
      // still pair with an LF at the start of the next).
      continue;
    } else if (available == 0) {
      return false;
    } else {
      // No LF within reach: a full piece, or the rest of the file. None of
      // its CRs is followed by an LF, so it needs no translation.
      consumed = length = available < kMaxLinePiece ? available : kMaxLinePiece;
    }
    const std::size_t first = begin_;  // a Refill may have moved it
    begin_ += consumed;
    std::size_t visible = length;
    if (nul_ < begin_) {
      // A NUL within this piece: the piece ends there for the program. It
      // comes before the LF (and before a CR LF's CR), so its place in the
      // file is its place in the piece.
      visible = nul_ - first;
      nul_ = Find('\0', begin_);
    }
    lastMayHoldAngle_ = angle_ < begin_;
    if (lastMayHoldAngle_) angle_ = Find('<', begin_);
    *line = std::string_view(buffer_.get() + first, visible);
    return true;
  }
}

void TextSink::Write(std::string_view text) {
  // Short texts (keys, separators) character by character: cheaper than a
  // search for LF. The room reserved holds them even if all were LFs.
  constexpr std::size_t kShort = 32;
  if (text.size() <= kShort) {
    Reserve(2 * kShort);
    char* out = buffer_ + used_;
    for (const char c : text) {
      if (c == '\n') *out++ = '\r';
      *out++ = c;
    }
    used_ = static_cast<std::size_t>(out - buffer_);
    return;
  }
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::string_view run = text.substr(0, lf);
    std::size_t offset = 0;
    while (offset < run.size()) {
      if (used_ == capacity_) MakeRoom(run.size() - offset);
      std::size_t n = run.size() - offset;
      if (n > capacity_ - used_) n = capacity_ - used_;
      std::memcpy(buffer_ + used_, run.data() + offset, n);
      used_ += n;
      offset += n;
    }
    if (lf == std::string_view::npos) return;
    Reserve(2);
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    text.remove_prefix(lf + 1);
  }
}

void TextSink::WriteInt(std::int64_t value) {
  Reserve(21);
  char* out = buffer_ + used_;
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  used_ = static_cast<std::size_t>(FormatDecimal(magnitude, out) - buffer_);
}

void TextSink::WriteUInt(std::uint64_t value) {
  Reserve(20);
  char* const out = buffer_ + used_;
  used_ += static_cast<std::size_t>(FormatDecimal(value, out) - out);
}

TextWriter::TextWriter()
    : TextSink(nullptr, kBufferSize), storage_(new char[kBufferSize]) {
  buffer_ = storage_.get();
}

TextWriter::~TextWriter() {
  if (file_) Close();
}

bool TextWriter::Create(std::string_view path) {
  if (file_) Close();
  file_ = platform::CreateForWriting(path);
  used_ = 0;
  failed_ = false;
  return file_ != nullptr;
}

void TextWriter::Adopt(platform::FilePtr file) {
  if (file_) Close();
  file_ = std::move(file);
  used_ = 0;
  failed_ = false;
}

void TextWriter::Put(const char* data, std::size_t size) {
  if (file_ && !failed_ && std::fwrite(data, 1, size, file_.get()) != size) {
    failed_ = true;
  }
}

void TextWriter::Flush() {
  if (used_ == 0) return;
  Put(buffer_, used_);
  used_ = 0;
}

void TextWriter::MakeRoom(std::size_t) { Flush(); }

void TextWriter::WriteVerbatim(std::string_view bytes) {
  if (bytes.size() <= capacity_ - used_) {
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  // Too big for what is left: the buffer goes first, then the bytes
  // straight from where they are, saving a copy.
  Flush();
  Put(bytes.data(), bytes.size());
}

bool TextWriter::Close() {
  if (!file_) return false;
  Flush();
  const bool closed = platform::CloseFile(std::move(file_));
  return closed && !failed_;
}

namespace {
constexpr std::size_t kRecordBufferStart = 64 * 1024;
}  // namespace

RecordBuffer::RecordBuffer()
    : TextSink(nullptr, kRecordBufferStart),
      storage_(new char[kRecordBufferStart]) {
  buffer_ = storage_.get();
}

RecordBuffer::~RecordBuffer() = default;

void RecordBuffer::MakeRoom(std::size_t bytes) {
  std::size_t capacity = capacity_ * 2;
  while (capacity - used_ < bytes) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), buffer_, used_);
  storage_ = std::move(grown);
  buffer_ = storage_.get();
  capacity_ = capacity;
}

}  // namespace convert
