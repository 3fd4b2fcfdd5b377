// How many processors this process may run its threads on.
#ifndef VELM_PLATFORM_PROCESSORS_H_
#define VELM_PLATFORM_PROCESSORS_H_

namespace platform {

// The processors the calling thread may be scheduled on: those of its
// affinity (what taskset, a job object or a container's cpuset leave it),
// not every processor the machine has. A process held to two processors
// of sixteen gains nothing from fifteen threads beside its own, and loses
// to their switching. 0 when the system cannot say.
//
// Thread safety: may be called from any thread; it reads the system's
// state each time and keeps none.
int UsableProcessors();

}  // namespace platform

#endif  // VELM_PLATFORM_PROCESSORS_H_
