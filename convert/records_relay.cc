#include "convert/records_relay.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace convert {
namespace {

// Appends `text`, already translated (CR LF), to `out` as it is.
void AppendTranslated(TextSink& out, std::string_view text) {
  constexpr std::size_t kPiece = 4096;
  char* cursor = out.cursor();
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), kPiece);
    cursor = out.EnsureRoom(cursor, piece);
    std::memcpy(cursor, text.data(), piece);
    cursor += piece;
    text.remove_prefix(piece);
  }
  out.Commit(cursor);
}

}  // namespace

RecordsRelay::RecordsRelay(IntervalRecords& records, WorkPool& pool, bool enabled)
    : records_(records), pool_(pool), enabled_(enabled) {}

RecordsRelay::~RecordsRelay() { EndRelaying(); }

RecordsRelay::Batch* RecordsRelay::NewBatch() {
  auto batch = std::make_unique<Batch>();
  batch->commands = std::make_unique<Commands>();
  batches_.push_back(std::move(batch));
  return batches_.back().get();
}

void RecordsRelay::Start() {
  // Without threads nobody would take the task up while this one waits.
  if (relaying_ || pool_.threads() == 0) return;
  free_.reserve(kBatches);
  batches_.reserve(kBatches);
  Batch* const first = batches_.empty() ? NewBatch() : batches_[0].get();
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    free_.clear();
    ready_.clear();
    for (const std::unique_ptr<Batch>& batch : batches_) {
      if (batch.get() != first) free_.push_back(batch.get());
    }
    ended_ = false;
    dropping_ = false;
    failure_ = nullptr;
    replaying_ = true;
  }
  filling_ = first;
  readingThread_ = std::this_thread::get_id();
  try {
    pool_.Submit([this] { Replay(); });
  } catch (const std::bad_alloc&) {
    // No room to queue it: the reports go straight on.
    std::lock_guard<platform::Mutex> lock(mutex_);
    replaying_ = false;
    return;
  }
  relaying_ = true;
}

TextSink* RecordsRelay::Between() {
  if (!relaying_) return records_.Between();
  if (!enabled_) return nullptr;
  if (betweenOpen_) CloseBetween();
  betweenStart_ = filling_->text.view().size();
  betweenOpen_ = true;
  return &filling_->text;
}

void RecordsRelay::CloseBetween() {
  betweenOpen_ = false;
  const std::size_t end = filling_->text.view().size();
  if (end == betweenStart_) return;
  Command& command = filling_->commands->items[filling_->used];
  command.kind = Kind::kBetween;
  command.length = static_cast<std::uint32_t>(end - betweenStart_);
  command.index = 0;
  command.fields = nullptr;
  command.offset = betweenStart_;
  Added();
}

void RecordsRelay::BeginBlock(const RowContext& context, std::int32_t rowsHint) {
  if (!relaying_) {
    records_.BeginBlock(context, rowsHint);
    return;
  }
  Command& command = Next();
  filling_->contexts.push_back(context);
  command.kind = Kind::kBeginBlock;
  command.index = static_cast<std::int32_t>(filling_->contexts.size() - 1);
  command.length = static_cast<std::uint32_t>(rowsHint);
  command.fields = nullptr;
  command.instance = nullptr;
  Added();
}

void RecordsRelay::Keep(LineReader& reader, BlockReader::Buffer block) {
  if (!relaying_) {
    records_.Keep(reader, std::move(block));
    return;
  }
  // This runs in the reader's destructor too, unwinding included: it never
  // throws. Unwinding, the relay is about to drop what it holds (see
  // ForgetReader), so the block only has to be held meanwhile.
  if (std::uncaught_exceptions() == 0) {
    try {
      if (betweenOpen_) CloseBetween();
      if (filling_->keptCount == kKeptPerBatch) HandOver();
    } catch (...) {
      // The failure of the replaying is thrown again by Finish.
    }
  }
  if (filling_->keptCount == kKeptPerBatch) {
    // No room, unwinding or after a failure: left allocated rather than
    // freed under rows that may still be read.
    static_cast<void>(block.release());
    return;
  }
  filling_->kept[filling_->keptCount++] = KeptBlock{&reader, std::move(block), filling_->used};
}

void RecordsRelay::ForgetReader(const LineReader& reader) {
  EndRelaying();
  records_.ForgetReader(reader);
}

void RecordsRelay::HandOver() {
  Batch* const full = filling_;
  bool submit = false;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    // After a failure nothing more is replayed: the batch stays the one
    // filled, and the failure goes to the reading thread.
    ThrowIfFailed();
    ready_.push_back(full);
    // The task ended early only where it ran on this thread (see Replay).
    submit = !replaying_;
    replaying_ = true;
  }
  if (submit) {
    try {
      pool_.Submit([this] { Replay(); });
    } catch (const std::bad_alloc&) {
      Replay();  // no room to queue it: replayed here, now
    }
  }
  pool_.Notify();
  Batch* next = nullptr;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (!free_.empty()) {
      next = free_.back();
      free_.pop_back();
    }
  }
  if (next == nullptr && batches_.size() < kBatches) next = NewBatch();
  if (next != nullptr) {
    filling_ = next;
    return;
  }
  // The replaying is behind. Where no thread of the pool is free (or the
  // pool's threads could not be started) the queued work is done here,
  // the replaying task included.
  pool_.WaitUntil(
      [&] {
        std::lock_guard<platform::Mutex> lock(mutex_);
        if (failure_ != nullptr) return true;
        if (free_.empty()) return false;
        next = free_.back();
        free_.pop_back();
        return true;
      },
      WorkPool::Help::kWhenNoThreadIsFree);
  if (next == nullptr) {
    // The replaying failed: thrown here. The batch handed over stays the
    // one filled; nothing replays it any more.
    std::lock_guard<platform::Mutex> lock(mutex_);
    ThrowIfFailed();
    return;
  }
  filling_ = next;
}

void RecordsRelay::Replay() {
  // On a thread of the pool the task waits for the batches to come, and
  // ends with the relaying. Taken up by the reading thread itself while it
  // waits (no thread of the pool free, or none started), it replays what
  // is handed over and returns, as nothing more comes meanwhile.
  const bool onReadingThread = std::this_thread::get_id() == readingThread_;
  for (;;) {
    Batch* batch = nullptr;
    pool_.WaitUntil(
        [&] {
          std::lock_guard<platform::Mutex> lock(mutex_);
          return dropping_ || failure_ != nullptr || !ready_.empty() || ended_ ||
                 onReadingThread;
        },
        WorkPool::Help::kNever);
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      if (dropping_ || failure_ != nullptr || ready_.empty()) break;
      batch = ready_.front();
      ready_.pop_front();
    }
    std::exception_ptr failure = CatchFailure([&] { ReplayBatch(*batch); });
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      if (failure != nullptr) {
        failure_ = std::move(failure);
        ready_.push_front(batch);  // its blocks are kept by KeepUnreplayedBlocks
        break;
      }
      free_.push_back(batch);
    }
    pool_.Notify();
  }
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    replaying_ = false;
  }
  pool_.Notify();
}

void RecordsRelay::ReplayBatch(Batch& batch) {
  const std::size_t used = batch.used;
  const Command* const commands = batch.commands->items;
  const std::string_view text = batch.text.view();
  KeptBlock* const kept = batch.kept.data();
  const std::size_t keptCount = batch.keptCount;
  std::size_t nextKept = 0;
  const auto keepUpTo = [&](std::size_t before) {
    for (; nextKept < keptCount && kept[nextKept].before <= before; ++nextKept) {
      records_.Keep(*kept[nextKept].reader, std::move(kept[nextKept].block));
    }
  };
  for (std::size_t i = 0; i < used; ++i) {
    keepUpTo(i);
    const Command& command = commands[i];
    switch (command.kind) {
      case Kind::kRow:
        records_.AddRow(FoundInstance{command.instance, command.index},
                        std::string_view(command.fields, command.length));
        break;
      case Kind::kBetween:
        if (TextSink* out = records_.Between()) {
          AppendTranslated(*out, text.substr(command.offset, command.length));
        }
        break;
      case Kind::kBeginBlock:
        records_.BeginBlock(batch.contexts[static_cast<std::size_t>(command.index)],
                            static_cast<std::int32_t>(command.length));
        break;
    }
  }
  keepUpTo(used);
  batch.used = 0;
  batch.contexts.clear();
  batch.keptCount = 0;
  batch.text.Clear();
}

void RecordsRelay::Finish() {
  if (!relaying_) return;
  if (betweenOpen_) CloseBetween();
  Batch* const last = filling_;
  bool here = false;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (last->used != 0 || last->keptCount != 0) ready_.push_back(last);
    ended_ = true;
    here = !replaying_;
    replaying_ = true;
  }
  pool_.Notify();
  // With no task under way, what is left is replayed here; a task queued
  // and not yet taken up is run here while waiting.
  if (here) Replay();
  StopRelaying();
  std::lock_guard<platform::Mutex> lock(mutex_);
  ThrowIfFailed();
}

void RecordsRelay::EndRelaying() {
  if (!relaying_) return;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    ended_ = true;
    dropping_ = true;
  }
  pool_.Notify();
  StopRelaying();
}

void RecordsRelay::StopRelaying() {
  pool_.WaitUntil([this] {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return !replaying_;
  });
  relaying_ = false;
  filling_ = nullptr;
  KeepUnreplayedBlocks();
}

void RecordsRelay::KeepUnreplayedBlocks() {
  for (const std::unique_ptr<Batch>& batch : batches_) {
    for (std::size_t i = 0; i < batch->keptCount; ++i) {
      KeptBlock& kept = batch->kept[i];
      if (kept.block) records_.Keep(*kept.reader, std::move(kept.block));
    }
    batch->keptCount = 0;
    batch->used = 0;
    batch->contexts.clear();
    batch->text.Clear();
  }
  std::lock_guard<platform::Mutex> lock(mutex_);
  ready_.clear();
}

void RecordsRelay::ThrowIfFailed() {
  if (failure_ != nullptr) std::rethrow_exception(failure_);
}

}  // namespace convert
