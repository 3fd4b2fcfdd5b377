#include "tools/generator/devices.h"

#include <algorithm>

#include "tools/generator/hash.h"
#include "tools/generator/time_layout.h"

namespace ttp_generator {
namespace {

// A device counter as it reads at `step`: 0 for idle devices and for
// sleeping ones before they wake, then counting from 0.
std::uint64_t DeviceCounter(const DayProfile& profile, const DeviceTraits& d,
                            const Counter& c, std::int64_t step) {
  if (d.idle) return 0;
  if (d.wakeStep < 0) return c.At(profile, step);
  if (step <= d.wakeStep) return 0;
  return c.At(profile, step) - c.At(profile, d.wakeStep);
}

// Upper-case hexadecimal of `number`, zero-filled to `width` digits.
std::string HexId(int number, int width) {
  std::string id(static_cast<std::size_t>(width), '0');
  for (int pos = width - 1, v = number; pos >= 0 && v > 0; --pos, v >>= 4) {
    id[static_cast<std::size_t>(pos)] = "0123456789ABCDEF"[v & 15];
  }
  return id;
}

}  // namespace

std::vector<DeviceTraits> BuildDevices(const Options& o) {
  const int n = o.devices;
  int width = 3;
  while ((static_cast<std::uint64_t>(n - 1) >> (4 * width)) != 0) ++width;
  // The newest devices (the highest numbers) joined during the day.
  const int late = (n >= 2 && o.indices.size() >= 2) ? std::max(1, n / 32) : 0;
  const std::int64_t firstStep = FirstStep(o);
  const std::int64_t lastStep = LastStep(o);
  const std::uint64_t iv = static_cast<std::uint64_t>(o.intervalSeconds);

  std::vector<DeviceTraits> devices(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    DeviceTraits& d = devices[static_cast<std::size_t>(i)];
    d.key = InstanceKey(o.seed, kSaltDevice, static_cast<std::uint64_t>(i));
    d.id = HexId(i, width);
    if (i >= n - late) {
      d.firstOrdinal = 1 + Below(Combine(d.key, 1), o.indices.size() - 1);
    } else {
      d.idle = Below(Combine(d.key, 2), 16) == 0 || (i == 1 && n >= 4);
      // The wake-up lies inside the generated stretch, so that the day
      // shows the device both asleep and awake.
      if (!d.idle && lastStep > firstStep &&
          (Below(Combine(d.key, 3), 32) == 0 || (i == 2 && n >= 8))) {
        d.wakeStep = firstStep + static_cast<std::int64_t>(Below(
                                     Combine(d.key, 4),
                                     static_cast<std::uint64_t>(lastStep - firstStep)));
      }
    }
    // Operations per second at the peak: mostly modest, a few very busy.
    const std::uint64_t u = Below(Combine(d.key, 5), 1000);
    const std::uint64_t ios = 1 + u * u * u / 2000000;
    const std::uint64_t readPct = 50 + Below(Combine(d.key, 6), 45);
    const std::uint64_t readsPerSec = ios * readPct / 100;
    const std::uint64_t writesPerSec = ios - readsPerSec;
    d.reads = Counter(Combine(d.key, 7), readsPerSec * iv);
    d.writes = Counter(Combine(d.key, 8), writesPerSec * iv);
    // Response times in tenths of a millisecond, per sampled operation
    // (a quarter of the operations are sampled).
    const std::uint64_t readTenths = 5 + Below(Combine(d.key, 9), 200);
    const std::uint64_t writeTenths = 3 + Below(Combine(d.key, 10), 60);
    d.readTime = Counter(Combine(d.key, 11), readsPerSec * iv / 4 * readTenths / 10);
    d.writeTime = Counter(Combine(d.key, 12), writesPerSec * iv / 4 * writeTenths / 10);
    d.readHitPct = static_cast<std::uint32_t>(40 + Below(Combine(d.key, 13), 59));
    d.writeHitPct = static_cast<std::uint32_t>(85 + Below(Combine(d.key, 14), 16));
    static constexpr std::uint32_t kSizes[] = {4, 8, 16, 32, 64, 128};
    d.kbPerRead = kSizes[Below(Combine(d.key, 15), 6)];
    d.kbPerWrite = kSizes[Below(Combine(d.key, 16), 5)];
    d.writePendingMax = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ios / 4, 5000) * Below(Combine(d.key, 17), 3));
  }
  return devices;
}

DeviceSample SampleDevice(const DayProfile& profile, const DeviceTraits& d,
                          std::int64_t step) {
  DeviceSample s;
  s.reads = DeviceCounter(profile, d, d.reads, step);
  s.writes = DeviceCounter(profile, d, d.writes, step);
  s.readHits = s.reads * d.readHitPct / 100;
  s.writeHits = s.writes * d.writeHitPct / 100;
  s.kbRead = s.reads * d.kbPerRead;
  s.kbWritten = s.writes * d.kbPerWrite;
  s.readTime = DeviceCounter(profile, d, d.readTime, step);
  s.writeTime = DeviceCounter(profile, d, d.writeTime, step);
  s.writePending =
      d.AsleepAt(step) ? 0 : Gauge(profile, d.key ^ 0x5A5A, step, d.writePendingMax);
  return s;
}

std::uint64_t DeviceFiller(const DayProfile& profile, int intervalSeconds,
                           const DeviceTraits& d, int k, MetricKind kind,
                           std::int64_t step) {
  const std::uint64_t key = Combine(d.key, kSaltFiller + static_cast<std::uint64_t>(k));
  // About a third of the extra counters never move on a given device.
  const std::uint64_t share = Below(key, 150);
  if (share < 50 || d.AsleepAt(step)) return 0;
  if (kind == MetricKind::kInt) return Gauge(profile, key, step, share - 50);
  // A share of the device's reads, so that busy devices are busy in every
  // counter; int counters are held small enough never to wrap in a day.
  const std::uint64_t perPeak = (d.reads.perPeak + d.writes.perPeak) * (share - 50) / 100;
  const Counter c(key, kind == MetricKind::kIntRate
                           ? std::min<std::uint64_t>(perPeak, 20 * intervalSeconds)
                           : perPeak);
  return DeviceCounter(profile, d, c, step);
}

}  // namespace ttp_generator
