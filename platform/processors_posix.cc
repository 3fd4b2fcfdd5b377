#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace platform {

int UsableProcessors() {
#if defined(__linux__)
  // The affinity mask, which std::thread::hardware_concurrency ignores:
  // it counts the processors online.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  // A machine of more processors than the fixed set holds, or a system
  // without affinity masks: the processors online.
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace platform
