#include "convert/output/text_writer.h"

#include <cstring>

namespace convert {

void TextSink::Write(std::string_view text) {
  // Short texts (keys, separators) character by character: cheaper than a
  // search for LF. The room reserved holds them even if all were LFs.
  constexpr std::size_t kShort = 32;
  if (text.size() <= kShort) {
    Reserve(2 * kShort);
    char* out = buffer_ + used_;
    for (const char c : text) out = PutTextChar(c, out);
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
    used_ = static_cast<std::size_t>(PutTextChar('\n', buffer_ + used_) - buffer_);
    text.remove_prefix(lf + 1);
  }
}

void TextSink::WriteInt(std::int64_t value) {
  Reserve(kSignedDecimalRoom);
  used_ = static_cast<std::size_t>(FormatSignedDecimal(value, buffer_ + used_) - buffer_);
}

void TextSink::WriteUInt(std::uint64_t value) {
  Reserve(kDecimalRoom);
  char* const out = buffer_ + used_;
  used_ += static_cast<std::size_t>(FormatDecimal(value, out) - out);
}

// The buffer is made at the first write and grows with the file up to
// kBufferSize: a small file takes a small buffer, a large one few calls.
TextWriter::TextWriter() : TextSink(nullptr, 0) {}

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

void TextWriter::MakeRoom(std::size_t bytes) {
  Flush();
  if (capacity_ >= kBufferSize) return;
  std::size_t capacity = capacity_ == 0 ? kFirstBufferSize : 2 * capacity_;
  while (capacity < bytes && capacity < kBufferSize) capacity *= 2;
  if (capacity > kBufferSize) capacity = kBufferSize;
  storage_.reset();  // the old buffer first: the two are never both held
  storage_.reset(new char[capacity]);
  buffer_ = storage_.get();
  capacity_ = capacity;
}

void TextWriter::WriteVerbatim(std::string_view bytes) {
  // Records prepared elsewhere arrive in pieces of a few kilobytes (the
  // rows of one share of the instances in a row) or, now and then, of
  // hundreds: the small ones go through the buffer, so that the file is
  // written in large writes; the large ones are written from where they
  // are, after what the buffer holds, rather than moved once more.
  if (bytes.size() >= kWrittenWhereItIs) {
    Flush();
    Put(bytes.data(), bytes.size());
    return;
  }
  if (bytes.empty()) return;
  Reserve(bytes.size());
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextWriter::WriteGathered(std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  if (total < kWrittenWhereItIs) {
    for (const std::string_view piece : pieces) WriteVerbatim(piece);
    return;
  }
  Flush();
  if (!file_ || failed_) return;
  // The buffer, empty now, is the scratch of a platform that packs the
  // pieces itself: as large as the pieces need, up to its usual size.
  if (capacity_ < kBufferSize && capacity_ < total) {
    MakeRoom(total < kBufferSize ? total : kBufferSize);
  }
  if (!platform::WriteGathered(file_.get(), pieces, std::span<char>(buffer_, capacity_))) {
    failed_ = true;
  }
}

bool TextWriter::Close() {
  if (!file_) return false;
  Flush();
  const bool closed = platform::CloseFile(std::move(file_));
  return closed && !failed_;
}

namespace {
// The first room a record buffer takes, at its first write.
constexpr std::size_t kRecordBufferStart = 4 * 1024;
}  // namespace

RecordBuffer::RecordBuffer() : TextSink(nullptr, 0) {}

RecordBuffer::~RecordBuffer() = default;

void RecordBuffer::MakeRoom(std::size_t bytes) {
  // By a quarter, not by doubling: a buffer reused round after round keeps
  // the most any round needed, and the rounds' needs drift up as a day's
  // numbers lengthen (a tenth longer records by its end). Doubled, the few
  // buffers a late round pushed past a power of two took twice their room
  // for good, and a whole day's peak memory came to 1.12 to 1.14 times a
  // quarter's with one to three workers.
  std::size_t capacity = capacity_ == 0 ? kRecordBufferStart : capacity_ + capacity_ / 4;
  while (capacity - used_ < bytes) capacity += capacity / 4;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (used_ != 0) std::memcpy(grown.get(), buffer_, used_);
  storage_ = std::move(grown);
  buffer_ = storage_.get();
  capacity_ = capacity;
}

}  // namespace convert
