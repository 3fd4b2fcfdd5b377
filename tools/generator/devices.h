// The Devices of a generated day: what each device does through the day,
// drawn once, and its counters at any sample.
//
// A day holds idle devices (every counter 0 all day), waking ones (0 up to
// a sample inside the generated stretch, then counting from 0) and late
// ones (added to the configuration during the day: not listed before some
// file). The late devices' first file and the waking devices' wake-up
// sample depend on which files are generated; everything else is a
// function of the device and the sample.
#ifndef VELM_TOOLS_GENERATOR_DEVICES_H_
#define VELM_TOOLS_GENERATOR_DEVICES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/generator/categories.h"
#include "tools/generator/options.h"
#include "tools/generator/values.h"

namespace ttp_generator {

// What one device does through the day.
struct DeviceTraits {
  std::uint64_t key = 0;
  std::string id;     // upper-case hexadecimal, like 0A0, of one width
  bool idle = false;  // every counter 0 all day
  // Counters stay 0 up to this sample and count from 0 afterwards; -1 for
  // devices that are busy all day.
  std::int64_t wakeStep = -1;
  // Position (in Options::indices) of the first file that lists the device.
  std::size_t firstOrdinal = 0;
  Counter reads, writes, readTime, writeTime;
  std::uint32_t readHitPct = 0, writeHitPct = 0;
  std::uint32_t kbPerRead = 0, kbPerWrite = 0;
  std::uint32_t writePendingMax = 0;

  // True when the file at position `ordinal` of the indices lists the
  // device.
  bool ListedIn(std::size_t ordinal) const { return ordinal >= firstOrdinal; }
  // True when every counter of the device reads 0 at `step`.
  bool AsleepAt(std::int64_t step) const {
    return idle || (wakeStep >= 0 && step <= wakeStep);
  }
};

// One sample of a device's named counters.
struct DeviceSample {
  std::uint64_t reads = 0, writes = 0, readHits = 0, writeHits = 0;
  std::uint64_t kbRead = 0, kbWritten = 0, readTime = 0, writeTime = 0;
  std::uint64_t writePending = 0;
};

// Every device of a day of `options` (which must pass ValidateOptions), in
// the order of their ids: the newest (highest) ones are the late ones.
std::vector<DeviceTraits> BuildDevices(const Options& options);

// The named counters of `device` at sample `step`.
DeviceSample SampleDevice(const DayProfile& profile, const DeviceTraits& device,
                          std::int64_t step);

// Filler metric `k` (0 = the first after the named ones) of `device` at
// sample `step`; `kind` is its declaration (kInt: a reading, kIntRate: a
// counter held small enough never to wrap 32 bits in a day, otherwise a
// 64-bit counter).
std::uint64_t DeviceFiller(const DayProfile& profile, int intervalSeconds,
                           const DeviceTraits& device, int k, MetricKind kind,
                           std::int64_t step);

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_DEVICES_H_
