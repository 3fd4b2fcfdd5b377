#include "convert/work/work_pool.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/processors.h"

namespace convert {

WorkPool::WorkPool(int threads) : wanted_(threads < 0 ? 0 : threads) {}

WorkPool::~WorkPool() {
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int WorkPool::DefaultThreads() {
  const int processors = platform::UsableProcessors();
  return processors < 2 ? 0 : processors - 1;
}

void WorkPool::StartThreads() {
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
    wake = WakeOneIfIdle();
  }
  if (wake) queued_.notify_one();
}

bool WorkPool::RunOne() {
  Task task;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task();
  Notify();
  return true;
}

void WorkPool::WaitUntil(const std::function<bool()>& ready) {
  for (;;) {
    unsigned long seen;
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      seen = changes_;
    }
    if (ready()) return;
    if (RunOne()) continue;
    std::unique_lock<platform::Mutex> lock(mutex_);
    ++sleepers_;
    changed_.wait(lock, [&] { return changes_ != seen || !queue_.empty(); });
    --sleepers_;
  }
}

void WorkPool::Notify() {
  bool wake = false;
  {
    std::lock_guard<platform::Mutex> lock(mutex_);
    ++changes_;
    wake = sleepers_ > 0;
  }
  if (wake) changed_.notify_all();
}

bool WorkPool::WakeOneIfIdle() {
  if (queue_.empty() || idle_ == 0 || waking_) return false;
  waking_ = true;
  return true;
}

void WorkPool::ThreadLoop() {
  std::unique_lock<platform::Mutex> lock(mutex_);
  for (;;) {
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
    // More work queued: the next idle thread is woken from here, not by
    // the thread that queued it, which would otherwise pay a call into the
    // system for every task of a burst.
    const bool wake = WakeOneIfIdle();
    lock.unlock();
    if (wake) queued_.notify_one();
    task();
    task = nullptr;  // whatever it holds goes before the waiters look
    lock.lock();
    ++changes_;
    if (sleepers_ > 0) changed_.notify_all();
  }
}

}  // namespace convert
