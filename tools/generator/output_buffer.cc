/*
 * Moves buffered text to the sink in blocks; every block passes through Hand, which tracks failure
 * and the byte count.
 */
#include "tools/generator/output_buffer.h"

#include <utility>

namespace ttp_generator {

OutputBuffer::OutputBuffer(bool crlf, Sink sink)
    : crlf_(crlf), sink_(std::move(sink)), data_(new char[kCapacity]) {}

void OutputBuffer::Flush() {
  if (used_ == 0) return;
  Hand(std::string_view(data_.get(), used_));
  used_ = 0;
}

void OutputBuffer::TextPastCapacity(std::string_view text) {
  Flush();
  if (text.size() > kCapacity) {
    Hand(text);
    return;
  }
  std::memcpy(data_.get(), text.data(), text.size());
  used_ = text.size();
}

void OutputBuffer::Hand(std::string_view block) {
  if (!failed_ && !sink_(block)) failed_ = true;
  // Counted even after a refusal, so bytes() keeps reporting what was written, not what was
  // stored.
  handed_ += block.size();
}

}  // namespace ttp_generator
