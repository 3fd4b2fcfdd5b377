// The threads that work beside the one running a conversion: one pool per
// conversion, shared by every stage that hands work out (reading ahead,
// evaluating rows, scanning files in the second pass).
//
// A task is a function run once by some thread of the pool, or by the
// thread that owns the pool when it waits for a result (RunOne): with no
// thread in the pool every task runs on the owner, in the order queued. A
// task must not let an exception out: it keeps what went wrong where its
// submitter looks for the result (see CatchFailure), so that the failure
// is thrown again on the owning thread, in the order of the work.
//
// Thread safety: Submit, RunOne, WaitUntil and Notify may be called from
// any thread, tasks included; the constructor and destructor only by the
// owner. queue_, stopping_, idle_, looking_, sleepers_, waking_ and
// changes_ are guarded by mutex_; queuedTasks_, stopRequested_ and
// changes_ are written under mutex_ and also read without it, by a thread
// looking for work or for a change (WaitUntil). The threads are started
// and joined by the owner.
#ifndef VELM_CONVERT_WORK_WORK_POOL_H_
#define VELM_CONVERT_WORK_WORK_POOL_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace convert {

class WorkPool {
 public:
  using Task = std::function<void()>;

  // A pool of `threads` threads (0 or more), started when the first task
  // is submitted, so that a conversion that hands nothing out starts none.
  // Threads that cannot be started are done without: their share of the
  // work falls to the others, down to the owner alone.
  explicit WorkPool(int threads);
  // Lets the running tasks end, drops the queued ones unrun, and joins the
  // threads.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The threads asked for (started or not yet): what the stages size their
  // division of work by.
  int threads() const { return wanted_; }

  // The number of threads worth running beside the calling one: one less
  // than the processors it may run on (platform::UsableProcessors; 0 when
  // that is unknown or one).
  static int DefaultThreads();

  // Where a task joins the queue: after those queued (the rule), or before
  // them, for a task that a thread is about to wait for.
  enum class Order { kLast, kFirst };

  // Queues `task`; a free thread of the pool runs it, or the owner in
  // RunOne. Throws std::bad_alloc when the queue cannot grow.
  void Submit(Task task, Order order = Order::kLast);

  // Runs the oldest queued task on the calling thread. False when none is
  // queued.
  bool RunOne();

  // How a waiter helps with the queued tasks while it waits: it runs them
  // whenever one is queued (kWhenQueued), or, with more than three
  // threads, only when no thread of the pool is free to take it up
  // (kWhenNoThreadIsFree; with up to three the waiter is needed for the
  // work, and on a small day a sleeping thread's wake-up costs more than
  // the task). The second is for a waiter whose own work is
  // the day's limit (the thread that reads the day for its conversion),
  // which a long task of the pool's would hold up though a free thread
  // takes it anyway; the first for one that has no more to do than the
  // pool (the check's reading thread), which then saves the wake-up of a
  // sleeping thread.
  enum class Help { kWhenQueued, kWhenNoThreadIsFree };

  // Returns once `ready()` is true. Meanwhile the calling thread runs
  // queued tasks as `help` says, and otherwise waits, looking at its
  // condition a while and then sleeping until a task ends or Notify is
  // called. `ready` is called under no lock of the pool's; whatever it
  // reads must be made true by a task or followed by Notify.
  void WaitUntil(const std::function<bool()>& ready, Help help = Help::kWhenQueued);

  // Wakes every WaitUntil to look at its condition again.
  void Notify();

 private:
  void StartThreads();
  void ThreadLoop();
  // Looks, without the lock, for a task queued within a short while, as a
  // thread does before it sleeps (see looking_). Expects mutex_ held by
  // `lock`; holds it again when it returns.
  VELM_WAIT_LOOP void LookForWork(std::unique_lock<platform::Mutex>& lock);
  // Looks, without the lock, for changes_ to differ from `seen` for a short
  // while; true when it did.
  VELM_WAIT_LOOP bool LookForChange(unsigned long seen) const;
  // Whether a waiter that helps as `help` says should run a queued task.
  // Expects mutex_ held.
  bool WaiterShouldHelp(Help help) const;
  // Runs the oldest queued task when WaiterShouldHelp. False when it did not.
  bool HelpWithOne(Help help);
  // Whether an idle thread should be woken for the queued work: when one
  // is idle, none is looking for work and none was woken that has not
  // woken up yet. A thread that takes a task while more are queued wakes
  // the next, so a burst of tasks costs its submitter one wake-up, not one
  // per task. Sets waking_; expects mutex_ held; the caller notifies
  // queued_ once it is released.
  bool WakeOneIfIdle();

  const int wanted_;
  bool started_ = false;  // owner only: the threads have been started
  std::vector<std::thread> threads_;

  platform::Mutex mutex_;
  platform::ConditionVariable queued_;   // the queue grew, or stopping_
  platform::ConditionVariable changed_;  // a task ended, or Notify
  std::deque<Task> queue_;
  bool stopping_ = false;
  // Threads waiting for a task, and callers of WaitUntil asleep: a change
  // wakes only when someone waits (a wake-up with none to wake costs a
  // call into the system on some platforms, Wine's among them).
  int idle_ = 0;
  int sleepers_ = 0;
  // A thread that ran out of work looks for more for a short while before
  // it sleeps, so that a task queued meanwhile costs no wake-up: waking a
  // sleeping thread is a call into the system that the thread queuing the
  // work pays (tens of microseconds on a virtual machine), and the thread
  // that reads the day queues a task every few blocks. One thread at a
  // time looks, so that an idle pool burns at most one processor, and only
  // for kLookFor at a stretch.
  int looking_ = 0;
  // queue_.size(), and stopping_, for the thread looking for work.
  std::atomic<std::size_t> queuedTasks_{0};
  std::atomic<bool> stopRequested_{false};
  // A thread has been woken for queued work and has not woken up yet.
  bool waking_ = false;
  // Bumped under mutex_ at every task end and Notify, so that a waiter
  // that looked at its condition does not sleep through a change; read
  // without the lock by a waiter looking for the change before it sleeps.
  std::atomic<unsigned long> changes_{0};
};

// Runs `work` and returns the exception it threw (null when none): a task
// keeps it where its result goes, for the owning thread to throw again.
template <typename Work>
std::exception_ptr CatchFailure(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace convert

#endif  // VELM_CONVERT_WORK_WORK_POOL_H_
