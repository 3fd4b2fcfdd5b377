// The lock and the condition variable that the engine's threads share.
//
// On POSIX they are the standard library's. On Windows they are the
// system's slim reader/writer lock and condition variable: the runtime's
// own std::mutex and std::condition_variable there go through semaphores
// and events, kernel objects that every contended lock and every wake-up
// must reach through a system call (under Wine, a round trip to its server
// each time), where the slim lock waits on its own address.
//
// A lock held by another thread is waited for on the processor for a few
// microseconds before the thread sleeps on it: the engine's locks are held
// for a few instructions at a time, and a thread put to sleep on one costs
// both it and the thread that unlocks it a call into the system (on a
// virtual machine, where waking a processor goes through the host, tens of
// microseconds each).
//
// Both types are used as std::mutex and std::condition_variable are:
// std::lock_guard and std::unique_lock take a Mutex, and a
// ConditionVariable waits with a std::unique_lock<Mutex> held. Neither is
// recursive, copyable or movable; a Mutex must be unlocked, and no thread
// may wait on a ConditionVariable, when it is destroyed.
#ifndef VELM_PLATFORM_SYNC_H_
#define VELM_PLATFORM_SYNC_H_

#include <mutex>

#if !defined(_WIN32)
#include <condition_variable>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Marks a function whose loops wait on another thread: the fuzzing builds'
// coverage then leaves it out, as its edges are taken a number of times
// that depends on the threads' timing, not on the input, and would show
// libFuzzer new coverage at random.
#if defined(__clang__)
#define VELM_WAIT_LOOP __attribute__((no_sanitize("coverage")))
#else
#define VELM_WAIT_LOOP
#endif

namespace platform {

// A hint to the processor that the thread waits in a loop for another:
// fewer of the loop's loads in flight, the core's other thread let through.
VELM_WAIT_LOOP inline void PauseInWaitLoop() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Tries `tryLock` for a few microseconds, pausing longer between tries as
// they fail. True once it succeeded.
template <typename TryLock>
VELM_WAIT_LOOP bool TryLockForAWhile(TryLock tryLock) {
  constexpr int kMostPausesBetweenTries = 64;
  constexpr int kTries = 12;
  int pauses = 1;
  for (int tries = 0; tries < kTries; ++tries) {
    for (int i = 0; i < pauses; ++i) PauseInWaitLoop();
    if (tryLock()) return true;
    if (pauses < kMostPausesBetweenTries) pauses *= 2;
  }
  return false;
}

#if defined(_WIN32)

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();
  bool try_lock();

 private:
  friend class ConditionVariable;
  // An SRWLOCK (one pointer, all zero when free), kept as its bytes so that
  // this header needs no <windows.h>.
  void* lock_ = nullptr;
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Releases `lock`'s mutex, sleeps until woken (or spuriously), and takes
  // the mutex again before it returns. `lock` must hold its mutex.
  void wait(std::unique_lock<Mutex>& lock);
  // Waits until `ready()` is true, looked at with the lock held.
  template <typename Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  void notify_one();
  void notify_all();

 private:
  // A CONDITION_VARIABLE (one pointer, all zero initially).
  void* variable_ = nullptr;
};

#else

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() {
    if (mutex_.try_lock()) return;
    if (TryLockForAWhile([this] { return mutex_.try_lock(); })) return;
    mutex_.lock();
  }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  friend class ConditionVariable;
  std::mutex mutex_;
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // As std::condition_variable::wait, on the Mutex that `lock` holds.
  void wait(std::unique_lock<Mutex>& lock) {
    std::unique_lock<std::mutex> inner(lock.mutex()->mutex_, std::adopt_lock);
    variable_.wait(inner);
    static_cast<void>(inner.release());  // `lock` holds the mutex again
  }
  template <typename Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  void notify_one() { variable_.notify_one(); }
  void notify_all() { variable_.notify_all(); }

 private:
  std::condition_variable variable_;
};

#endif

}  // namespace platform

#endif  // VELM_PLATFORM_SYNC_H_
