#include "convert/work/work_pool.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "platform/processors.h"

namespace convert {
namespace {

// How long a thread out of work looks for more before it sleeps: a little
// longer than the reading thread takes over a block of a large day, so
// that the read-ahead it queues then finds a thread awake.
constexpr std::chrono::microseconds kLookFor{50};

// Up to this many threads, a waiter helps with whatever is queued however
// it asked to (see WaiterShouldHelp).
constexpr std::size_t kFewThreads = 3;

}  // namespace

WorkPool::WorkPool(int threads) : wanted_(threads < 0 ? 0 : threads) {}

WorkPool::~WorkPool() {
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
    queuedTasks_.store(0, std::memory_order_relaxed);
    stopRequested_.store(true, std::memory_order_relaxed);
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int WorkPool::DefaultThreads() {
  const int processors = platform::UsableProcessors();
  return processors < 2 ? 0 : processors - 1;
}

void WorkPool::StartThreads() {
  // Set before a thread exists, so a task that submits more work finds it true and does not start
  // threads again.
  started_ = true;
  try {
    threads_.reserve(static_cast<std::size_t>(wanted_));
  } catch (const std::bad_alloc&) {
    return;  // no room to keep a thread: the owner works alone
  }
  for (int started = 0; started < wanted_; ++started) {
    try {
      threads_.emplace_back([this] { ThreadLoop(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: go on with those running
    } catch (const std::bad_alloc&) {
      break;  // nor memory for one
    }
  }
}

void WorkPool::Submit(Task task, Order order) {
  // Only the owner submits before the first task: the threads start with it.
  if (!started_ && wanted_ > 0) StartThreads();
  bool wake = false;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (order == Order::kFirst) {
      queue_.push_front(std::move(task));
    } else {
      queue_.push_back(std::move(task));
    }
    queuedTasks_.store(queue_.size(), std::memory_order_relaxed);
    wake = WakeOneIfIdle();
  }
  if (wake) queued_.notify_one();
}

bool WorkPool::RunOne() { return HelpWithOne(Help::kWhenQueued); }

bool WorkPool::WaiterShouldHelp(Help help) const {
  // threads_ is set before the first task is queued, so that no task and
  // no later wait reads it while it changes. With few threads the waiter
  // is needed for the work, and a sleeping thread would take a wake-up
  // first: it helps whenever a task is queued.
  return !queue_.empty() &&
         (help == Help::kWhenQueued || threads_.size() <= kFewThreads ||
          (idle_ == 0 && looking_ == 0));
}

bool WorkPool::HelpWithOne(Help help) {
  Task task;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (!WaiterShouldHelp(help)) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
    queuedTasks_.store(queue_.size(), std::memory_order_relaxed);
  }
  task();
  task = nullptr;
  Notify();
  return true;
}

void WorkPool::WaitUntil(const std::function<bool()>& ready, Help help) {
  for (;;) {
    // Read before `ready`: a change that comes after it differs from `seen`.
    const unsigned long seen = changes_.load(std::memory_order_acquire);
    if (ready()) return;
    if (HelpWithOne(help)) continue;
    // The waiter has nothing else to do: it looks for the change a while
    // before it sleeps, which spares both it and the thread that makes the
    // change a call into the system (the thread that reads the day waits
    // here for its next block, and for room for its rows, a few hundred
    // times a day, mostly for less than kLookFor).
    if (LookForChange(seen)) continue;
    std::unique_lock<platform::Mutex> lock(mutex_);
    ++sleepers_;
    changed_.wait(lock, [&] {
      return changes_.load(std::memory_order_relaxed) != seen || WaiterShouldHelp(help);
    });
    --sleepers_;
  }
}

void WorkPool::Notify() {
  bool wake = false;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    changes_.fetch_add(1, std::memory_order_release);
    wake = sleepers_ > 0;
  }
  if (wake) changed_.notify_all();
}

bool WorkPool::WakeOneIfIdle() {
  if (queue_.empty() || idle_ == 0 || waking_ || looking_ > 0) return false;
  waking_ = true;
  return true;
}

bool WorkPool::LookForChange(unsigned long seen) const {
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  for (unsigned spins = 1; changes_.load(std::memory_order_acquire) == seen; ++spins) {
    platform::PauseInWaitLoop();
    if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  return changes_.load(std::memory_order_acquire) != seen;
}

void WorkPool::LookForWork(std::unique_lock<platform::Mutex>& lock) {
  if (looking_ > 0 || stopping_) return;
  ++looking_;
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  // The pool's end stops the looking too: the owner waits to join.
  for (unsigned spins = 1; queuedTasks_.load(std::memory_order_relaxed) == 0 &&
                           !stopRequested_.load(std::memory_order_relaxed);
       ++spins) {
    platform::PauseInWaitLoop();
    if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  lock.lock();
  --looking_;
}

void WorkPool::ThreadLoop() {
  std::unique_lock<platform::Mutex> lock(mutex_);
  for (;;) {
    // A task queued while this thread looks is taken below without a
    // wake-up; the queue is looked at again under the lock, so none is
    // missed when the looking ends as it comes.
    if (queue_.empty()) LookForWork(lock);
    ++idle_;
    while (!stopping_ && queue_.empty()) {
      queued_.wait(lock);
      // Whichever thread wakes, the wake-up asked for has come.
      waking_ = false;
    }
    --idle_;
    if (stopping_) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    queuedTasks_.store(queue_.size(), std::memory_order_relaxed);
    // More work queued: the next idle thread is woken from here, not by
    // the thread that queued it, which would otherwise pay a call into the
    // system for every task of a burst.
    const bool wake = WakeOneIfIdle();
    lock.unlock();
    if (wake) queued_.notify_one();
    task();
    task = nullptr;  // whatever it holds goes before the waiters look
    lock.lock();
    changes_.fetch_add(1, std::memory_order_release);
    if (sleepers_ > 0) changed_.notify_all();
  }
}

}  // namespace convert
