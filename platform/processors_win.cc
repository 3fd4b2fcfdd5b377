#include "platform/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace platform {

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0) {
    // A mask covers one processor group. A process left free on a machine
    // of several groups (its mask that of the whole group) may run on all
    // of them.
    if (process == system && GetActiveProcessorGroupCount() > 1) {
      const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
      if (all > 0) return static_cast<int>(all);
    }
    return std::popcount(static_cast<unsigned long long>(process));
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace platform
