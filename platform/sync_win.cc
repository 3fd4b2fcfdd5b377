// Windows side of platform/sync.h: the slim reader/writer lock, taken
// exclusively, and the condition variable that sleeps on it.
#include <windows.h>

#include "platform/sync.h"

namespace platform {
namespace {

// The types are kept as a pointer's bytes in the header, and both start
// all zero (SRWLOCK_INIT, CONDITION_VARIABLE_INIT).
static_assert(sizeof(SRWLOCK) == sizeof(void*));
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*));

PSRWLOCK Slim(void** bytes) { return reinterpret_cast<PSRWLOCK>(bytes); }

PCONDITION_VARIABLE Variable(void** bytes) {
  return reinterpret_cast<PCONDITION_VARIABLE>(bytes);
}

}  // namespace

void Mutex::lock() {
  if (::TryAcquireSRWLockExclusive(Slim(&lock_)) != 0) return;
  if (TryLockForAWhile([this] { return ::TryAcquireSRWLockExclusive(Slim(&lock_)) != 0; })) {
    return;
  }
  ::AcquireSRWLockExclusive(Slim(&lock_));
}

void Mutex::unlock() { ::ReleaseSRWLockExclusive(Slim(&lock_)); }

bool Mutex::try_lock() { return ::TryAcquireSRWLockExclusive(Slim(&lock_)) != 0; }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  // With an infinite wait the call returns only once woken (it may be
  // spuriously), the lock taken again.
  ::SleepConditionVariableSRW(Variable(&variable_), Slim(&lock.mutex()->lock_),
                              INFINITE, 0);
}

void ConditionVariable::notify_one() {
  ::WakeConditionVariable(Variable(&variable_));
}

void ConditionVariable::notify_all() {
  ::WakeAllConditionVariable(Variable(&variable_));
}

}  // namespace platform
