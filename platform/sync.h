// The lock and the condition variable that the engine's threads share.
//
// On POSIX they are the standard library's. On Windows they are the
// system's slim reader/writer lock and condition variable: the runtime's
// own std::mutex and std::condition_variable there go through semaphores
// and events, kernel objects that every contended lock and every wake-up
// must reach through a system call (under Wine, a round trip to its server
// each time), where the slim lock waits on its own address.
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

namespace platform {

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

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

#endif

}  // namespace platform

#endif  // VELM_PLATFORM_SYNC_H_
