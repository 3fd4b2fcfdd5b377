#include "convert/ttp/block_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace convert {

BlockReader::BlockReader(std::size_t frontRoom, ReadMode mode)
    : frontRoom_(frontRoom), mode_(mode) {}

BlockReader::~BlockReader() { Stop(); }

BlockReader::Buffer BlockReader::NewBuffer() const {
  return Buffer(new char[frontRoom_ + kBlockSize]);
}

BlockReader::Buffer BlockReader::TakeFree() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) return NewBuffer();
  Buffer buffer = std::move(free_.back());
  free_.pop_back();
  return buffer;
}

void BlockReader::Start(std::FILE* file) {
  Stop();
  file_ = file;
  ended_ = file == nullptr;
  if (!ended_) StartThread();
}

void BlockReader::StartMemory(std::string_view bytes, std::size_t blockSize,
                              std::size_t failAfter) {
  Stop();
  memory_ = bytes.substr(0, failAfter);
  memoryFails_ = failAfter <= bytes.size();
  memoryBlock_ = std::clamp<std::size_t>(blockSize, 1, kBlockSize);
  ended_ = false;
  StartThread();
}

void BlockReader::StartThread() {
  if (mode_ != ReadMode::kAhead) return;
  try {
    thread_ = std::thread([this] { ReadAhead(); });
  } catch (const std::system_error&) {
    // No thread: the blocks are read on demand.
  } catch (const std::bad_alloc&) {
    // Nor memory for one: the same.
  }
}

void BlockReader::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  handedOver_ = false;
  failure_ = nullptr;
  for (Filled& filled : filled_) {
    if (filled.buffer) free_.push_back(std::move(filled.buffer));
  }
  filled_.clear();
  file_ = nullptr;
  memory_ = {};
  memoryFails_ = false;
  readFailed_ = false;
  ended_ = true;
  failed_ = false;
}

std::size_t BlockReader::ReadBlock(char* into) {
  // Nothing after a failed read: a new attempt might succeed (a flaky
  // device), but what it gave would not follow what came before.
  if (readFailed_) return 0;
  if (file_ != nullptr) {
    const std::size_t size = std::fread(into, 1, kBlockSize, file_);
    // A short read is the end of the file or a failure; the bytes before a
    // failure were read all right and are handed out first.
    if (size < kBlockSize && std::ferror(file_) != 0) readFailed_ = true;
    return size;
  }
  const std::size_t size = std::min(memoryBlock_, memory_.size());
  if (size != 0) std::memcpy(into, memory_.data(), size);
  memory_.remove_prefix(size);
  if (size == 0 && memoryFails_) readFailed_ = true;
  return size;
}

void BlockReader::ReadAhead() {
  // Set while a block read from the file is in this thread's hands only.
  bool holdsBlock = false;
  try {
    for (;;) {
      Buffer buffer;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] {
          return stopping_ ||
                 filled_.size() < static_cast<std::size_t>(kBlocksAhead);
        });
        if (stopping_) return;
        if (!free_.empty()) {
          buffer = std::move(free_.back());
          free_.pop_back();
        }
      }
      if (!buffer) buffer = NewBuffer();
      // The read runs unlocked: only this thread touches the source
      // meanwhile.
      const std::size_t size = ReadBlock(buffer.get() + frontRoom_);
      holdsBlock = size != 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (size == 0) {
          free_.push_back(std::move(buffer));
          filled_.push_back(Filled{Buffer(), 0, readFailed_});  // the end
        } else {
          filled_.push_back(Filled{std::move(buffer), size});
        }
        holdsBlock = false;
      }
      changed_.notify_all();
      if (size == 0) return;
    }
  } catch (const std::bad_alloc&) {
    // No memory for a buffer or a place in the queue. Before a read the
    // reading just goes on without this thread: the blocks from here on are
    // read on demand. A block already read would be lost, so then the
    // failure goes to the thread that takes the blocks.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (holdsBlock) {
        failure_ = std::current_exception();
      } else {
        handedOver_ = true;
      }
    }
    changed_.notify_all();
  }
}

std::size_t BlockReader::Next(Buffer* block) {
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
      return !filled_.empty() || handedOver_ || failure_ != nullptr;
    });
    // The blocks read before the thread stopped come first.
    if (filled_.empty() && failure_ != nullptr) {
      std::rethrow_exception(failure_);
    }
    if (filled_.empty()) {
      // The thread has stopped short of the end: read on from here.
      lock.unlock();
      thread_.join();
      return Next(block);
    }
    Filled& front = filled_.front();
    // The end stays at the front, so that every later call meets it too.
    if (front.size == 0) {
      failed_ = front.failed;
      return 0;
    }
    *block = std::move(front.buffer);
    const std::size_t size = front.size;
    filled_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return size;
  }
  if (ended_) return 0;
  Buffer buffer = TakeFree();
  const std::size_t size = ReadBlock(buffer.get() + frontRoom_);
  if (size == 0) {
    ended_ = true;
    failed_ = readFailed_;
    Recycle(std::move(buffer));
    return 0;
  }
  *block = std::move(buffer);
  return size;
}

void BlockReader::Recycle(Buffer buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(std::move(buffer));
}

}  // namespace convert
