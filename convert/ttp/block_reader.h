// The blocks of a file being read, each in a buffer of its own, read either
// when they are asked for or ahead of time by a thread of their own.
//
// Reading ahead lets the kernel's copy of the next blocks run on another
// processor while the current one is being worked through: the thread that
// asks for a block finds it read already. Blocks are handed over by
// exchanging buffers, never copied.
//
// Thread safety: the public members are called by one thread, the reader's
// owner. With kAhead, the reader's own thread reads the file (or memory)
// between Start (or StartMemory) and Stop; the two meet only in free_,
// filled_, stopping_, handedOver_ and failure_, under mutex_.
#ifndef VELM_CONVERT_TTP_BLOCK_READER_H_
#define VELM_CONVERT_TTP_BLOCK_READER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace convert {

// How a reader gets its blocks.
enum class ReadMode {
  kOnDemand,  // on the calling thread, when the block is asked for
  kAhead,     // on a thread of the reader's, a few blocks ahead
};

class BlockReader {
 public:
  using Buffer = std::unique_ptr<char[]>;

  // Bytes of the file in one block (the last one may be shorter).
  static constexpr std::size_t kBlockSize = std::size_t{1} << 18;
  // Blocks a reading-ahead thread holds ready at most.
  static constexpr int kBlocksAhead = 3;
  // For StartMemory: reads of the bytes never fail.
  static constexpr std::size_t kNeverFails = static_cast<std::size_t>(-1);

  // Every buffer handed out holds `frontRoom` bytes for the caller before
  // the block's bytes, which start at buffer + frontRoom.
  BlockReader(std::size_t frontRoom, ReadMode mode);
  // Stops reading (see Stop).
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // A buffer of the size every block's buffer has, for a caller that needs
  // one before the first block.
  Buffer NewBuffer() const;

  // Starts reading `file` from where it stands; a reading of an earlier
  // file is stopped first. The file is not owned: it must stay open until
  // Stop (or the destructor) returns. With kAhead, reading starts at once on
  // the reader's thread; if that thread cannot be started, or later finds
  // no memory for a block, blocks are read on demand instead (the blocks
  // are the same either way).
  void Start(std::FILE* file);

  // Starts reading `bytes` as if they were a file's, in blocks of
  // `blockSize` bytes (1 to kBlockSize; a value outside is taken as the
  // nearest end), so that a caller can be tried on any placement of block
  // ends without a file (fuzzing, tests). With `failAfter` up to
  // bytes.size(), the read after the first `failAfter` bytes fails as a
  // file's read can (see failed), so that a caller can be tried on a read
  // error at any byte. The bytes are not copied: they must stay unchanged
  // until Stop (or the destructor) returns. A reading of an earlier source
  // is stopped first; reading ahead works as for a file.
  void StartMemory(std::string_view bytes, std::size_t blockSize,
                   std::size_t failAfter = kNeverFails);

  // Stops reading: no thread touches the file after it returns. Blocks read
  // ahead and not taken are dropped.
  void Stop();

  // Takes the next block of the file: stores its buffer in *block (which
  // must be empty) and returns the number of its bytes. Returns 0, leaving
  // *block empty, at the end of the file, after a read error (see failed)
  // and when not started; every later call then returns 0 too. A read that
  // fails after some bytes hands out those bytes first; nothing after the
  // failure is read, even where a new attempt might succeed. Throws
  // std::bad_alloc when memory for the block cannot be had (on the
  // reading-ahead thread too, once a block it read could not be queued).
  std::size_t Next(Buffer* block);

  // True once Next has returned 0 because a read of the source failed
  // rather than at its end; false again at the next Start, StartMemory or
  // Stop.
  bool failed() const { return failed_; }

  // Gives back a buffer handed out by NewBuffer or Next (or an empty one),
  // for a later block. Its bytes may be overwritten from now on.
  void Recycle(Buffer buffer);

 private:
  struct Filled {
    Buffer buffer;
    std::size_t size = 0;
    bool failed = false;  // with size 0: the end is a failed read
  };

  // Starts the reading-ahead thread when the mode asks for one.
  void StartThread();
  // Reads the source's next block into `into` (room for kBlockSize bytes);
  // returns its size, 0 at the end or after a read error (readFailed_).
  std::size_t ReadBlock(char* into);
  // Reads blocks into free buffers until the file ends or Stop is called.
  void ReadAhead();
  // A buffer from the free ones, or a new one.
  Buffer TakeFree();

  const std::size_t frontRoom_;
  const ReadMode mode_;
  // Set by the owner while no reading thread runs; read by the reading
  // thread between Start and Stop.
  std::FILE* file_ = nullptr;
  // The bytes not yet handed out of a memory source (used when file_ is
  // null), and the size of its blocks: set by the owner while no reading
  // thread runs; between StartMemory and Stop memory_ is advanced by the
  // one thread that reads the blocks (the reading thread with kAhead).
  std::string_view memory_;
  std::size_t memoryBlock_ = kBlockSize;
  bool memoryFails_ = false;  // the read after memory_'s last byte fails
  // A read of the source failed: ReadBlock reads nothing more. Kept by the
  // one thread that reads the blocks, as memory_.
  bool readFailed_ = false;
  bool ended_ = false;  // the on-demand reading met the end (owner only)
  bool failed_ = false;  // Next met the end at a failed read (owner only)

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Buffer> free_;    // guarded by mutex_
  std::deque<Filled> filled_;   // guarded by mutex_; a size of 0 marks the end
  bool stopping_ = false;       // guarded by mutex_
  // The reading-ahead thread found no memory before its next read and has
  // stopped: after the blocks in filled_, the file is read on demand.
  bool handedOver_ = false;     // guarded by mutex_
  // The reading-ahead thread found no memory after a read, so a block is
  // lost: Next throws this once the blocks in filled_ are taken.
  std::exception_ptr failure_;  // guarded by mutex_
  std::thread thread_;  // started and joined by the owner
};

}  // namespace convert

#endif  // VELM_CONVERT_TTP_BLOCK_READER_H_
