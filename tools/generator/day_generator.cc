/*
 * Builds one file of a generated day as text, drawing every value from hashes of the instance keys
 * instead of from stored samples. WriteFile sends the header and the metric blocks through a
 * TtpWriter, then walks the file's samples and calls the block writers in category order. Each
 * block writer announces its row count first, then writes one field after another, so the order of
 * its Field calls has to match the metric order of its category. Nothing is remembered between
 * rows or files, which makes a sample shared by two files come out with the same counters in both.
 */
#include "tools/generator/day_generator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "tools/generator/hash.h"
#include "tools/generator/time_layout.h"

namespace ttp_generator {
namespace {

// As the Disks header section lists them.
constexpr const char* kDiskTechnologies[] = {"FC", "SATA", "EFD"};
// WriteDiskBlock draws an index into this table with a literal bound of 4, so that bound has to
// change with the number of entries.
constexpr std::uint64_t kDiskCapacities[] = {140014, 286102, 572325, 1144641};
// Pools are made of the 286,102 MB disks, eight to a pool.
constexpr std::uint64_t kPoolDiskMegabytes = 286102;
constexpr int kDisksPerPool = 8;
// The cap is reached at 505 disks, since (505 + 7) / 8 is 64; disks beyond the 512th belong to no
// pool.
constexpr int kMaxPools = 64;

// "FA-01A": the category's prefix, the director's number from 01, and A or
// B. Returns the length written into `id`.
int DirectorId(char* id, std::size_t size, const char* prefix, int i) {
  // Numbers 0, 1, 2 give 01A, 01B, 02A. snprintf returns the length it needed, not what it stored,
  // and the callers build a string_view from it, so their buffers must hold the whole id.
  return std::snprintf(id, size, "%s-%02d%c", prefix, i / 2 + 1, 'A' + i % 2);
}

// The first seven fields of System and Devices rows: ios, reads, writes,
// read hits, write hits, Kbytes read, Kbytes written.
void WriteIoFields(TtpWriter& out, const DeviceSample& s) {
  out.Field(s.reads + s.writes);
  out.Field(s.reads);
  out.Field(s.writes);
  out.Field(s.readHits);
  out.Field(s.writeHits);
  out.Field(s.kbRead);
  out.Field(s.kbWritten);
}

}  // namespace

// The members are initialised in their order in the class, and o_ has to come first: the others
// are built from it, and `options` has been moved from by then.
DayGenerator::DayGenerator(Options options)
    : o_(std::move(options)),
      categories_(BuildCategories(o_)),
      profile_(o_.intervalSeconds, LastStep(o_) + 1),
      devices_(BuildDevices(o_)) {}

void DayGenerator::WriteFile(std::size_t ordinal, OutputBuffer& buffer) const {
  TtpWriter out(buffer);
  // `ordinal` is a position in the list and `index` is the file's number in the day: with indices
  // 0, 6, 12, ordinal 1 is file 6. The index fixes the sample times, the ordinal fixes which late
  // devices are listed.
  const int index = o_.indices[ordinal];
  out.Header(o_);
  for (std::size_t c = 0; c < categories_.size(); ++c) {
    out.MetricBlock(c, categories_[c]);
  }
  for (int t = 0; t < o_.timestamps; ++t) {
    // Steps count through the whole day, not within the file. With 4 timestamps at 60 seconds,
    // file 2 starts at step 6, which is 00:06:00 and also the last step of file 1.
    const std::int64_t step = SampleStep(o_, index, t);
    out.Timestamp(o_.date, step * o_.intervalSeconds);
    WriteSystemBlock(out, step);
    WriteDeviceBlock(out, ordinal, step);
    WriteDiskBlock(out, step);
    for (std::size_t d = 0; d < kDirectorCategoryCount; ++d) {
      WriteDirectorBlock(out, d, step);
    }
    WritePortBlock(out, step);
    WriteSpaceBlock(out, step);
  }
  // FileText returns its string while its buffer still exists, so the tail of the file has to be
  // pushed out here.
  buffer.Flush();
}

std::string DayGenerator::FileText(std::size_t ordinal) const {
  std::string text;
  // The callback keeps a reference to `text`, which is declared first and so outlives the buffer.
  OutputBuffer out(!o_.lfOnly, [&text](std::string_view block) {
    text.append(block);
    return true;
  });
  WriteFile(ordinal, out);
  return text;
}

void DayGenerator::WriteSystemBlock(TtpWriter& out, std::int64_t step) const {
  // The system counts the I/O of every device, listed or not.
  DeviceSample sum;
  // firstOrdinal is not consulted, so a late device counts here even in files whose Devices block
  // leaves it out.
  for (const DeviceTraits& d : devices_) {
    const DeviceSample s = SampleDevice(profile_, d, step);
    sum.reads += s.reads;
    sum.writes += s.writes;
    sum.readHits += s.readHits;
    sum.writeHits += s.writeHits;
    sum.kbRead += s.kbRead;
    sum.kbWritten += s.kbWritten;
    sum.writePending += s.writePending;
  }
  const CategoryDef& category = categories_[kSystemCategory];
  BeginData(out, kSystemCategory, 1);
  out.BeginRow(category, o_.host);
  WriteIoFields(out, sum);
  // Multiplying before dividing keeps the precision: 100 write hits give 1500 / 16 = 93.
  out.Field(sum.writeHits * 15 / 16);  // deferred writes
  // The cap is the largest signed 32-bit value. The template argument is spelt out because the sum
  // and the literal have different types.
  out.Field(std::min<std::uint64_t>(sum.writePending, 0x7FFFFFFF));
  // Percent of the cache in use.
  out.TenthsField(300 + Gauge(profile_, Key(kSaltSystem, 0), step, 600));
  out.EndRow();
  out.EndBlock();
}

void DayGenerator::WriteDeviceBlock(TtpWriter& out, std::size_t ordinal,
                                    std::int64_t step) const {
  // The row count goes into the block's opening line, before any row is written, hence a separate
  // counting pass. Both loops must apply the same ListedIn test or the count would not match the
  // rows.
  std::size_t rows = 0;
  for (const DeviceTraits& d : devices_) rows += d.ListedIn(ordinal);
  const CategoryDef& category = categories_[kDevicesCategory];
  BeginData(out, kDevicesCategory, rows);
  for (const DeviceTraits& d : devices_) {
    if (!d.ListedIn(ordinal)) continue;
    const DeviceSample s = SampleDevice(profile_, d, step);
    out.BeginRow(category, d.id);
    WriteIoFields(out, s);
    out.Field(s.writePending);
    // BuildDevices scales the response time counters to a quarter of the operations, so dividing
    // them by these sampled counts gives milliseconds per operation.
    out.Field(s.reads / 4);   // sampled reads
    out.Field(s.writes / 4);  // sampled writes
    out.Field(s.readTime);
    out.Field(s.writeTime);
    // The two averages are derived by the reader and take no field.
    for (std::size_t m = kNamedDeviceMetrics; m < category.metrics.size(); ++m) {
      // Filler numbers start at 0 after the named metrics: with 16 metrics, positions 14 and 15
      // are fillers 0 and 1.
      out.Field(DeviceFiller(profile_, o_.intervalSeconds, d,
                             static_cast<int>(m - kNamedDeviceMetrics),
                             category.metrics[m].kind, step));
    }
    out.EndRow();
  }
  out.EndBlock();
}

void DayGenerator::WriteDiskBlock(TtpWriter& out, std::int64_t step) const {
  const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);
  const CategoryDef& category = categories_[kDisksCategory];
  BeginData(out, kDisksCategory, static_cast<std::size_t>(o_.disks));
  char id[32];
  for (int i = 0; i < o_.disks; ++i) {
    // Each property below combines this key with its own number, so a new property needs an unused
    // number to leave the existing values alone. As for the id, disk 20 becomes 01-D4 and disk 70
    // becomes 02-C6.
    const std::uint64_t key = Key(kSaltDisk, static_cast<std::uint64_t>(i));
    // Disk key: back-end director number, bus letter, target number.
    const int length = std::snprintf(id, sizeof id, "%02d-%c%X", i / 64 + 1,
                                     'C' + (i % 64) / 16, i % 16);
    const std::uint64_t readsPerSec = 5 + Below(Combine(key, 1), 300);
    const std::uint64_t writesPerSec = 3 + Below(Combine(key, 2), 150);
    const bool parity = Below(Combine(key, 3), 3) == 0;
    // A counter is given its growth per interval at peak load: 100 reads a second at 60 seconds
    // make 6000.
    const Counter reads(Combine(key, 4), readsPerSec * iv);
    const Counter writes(Combine(key, 5), writesPerSec * iv);
    const Counter verify(Combine(key, 6), Below(Combine(key, 7), 4) * iv);
    const Counter skipMask(Combine(key, 8), Below(Combine(key, 9), 4) == 0 ? iv : 0);
    const Counter xorWrites(Combine(key, 10), parity ? writesPerSec * iv / 2 : 0);
    // The shift is 0 to 3, giving 8, 16, 32 or 64 KB per command.
    const std::uint64_t kbPerCommand = 8u << Below(Combine(key, 11), 4);
    const std::uint64_t msPerRead = 4 + Below(Combine(key, 12), 12);
    const std::uint64_t msPerWrite = 2 + Below(Combine(key, 13), 8);
    const Counter readTime(Combine(key, 14), readsPerSec * iv * msPerRead);
    const Counter writeTime(Combine(key, 15), writesPerSec * iv * msPerWrite);
    const std::size_t tech = Below(Combine(key, 16), std::size(kDiskTechnologies));

    const std::uint64_t r = reads.At(profile_, step);
    const std::uint64_t w = writes.At(profile_, step);
    out.BeginRow(category, std::string_view(id, static_cast<std::size_t>(length)));
    out.Field(r);
    out.Field(w);
    out.Field(verify.At(profile_, step));
    out.Field(skipMask.At(profile_, step));
    out.Field(xorWrites.At(profile_, step));
    out.Field(r * kbPerCommand);
    out.Field(w * kbPerCommand);
    out.Field(readTime.At(profile_, step));
    out.Field(writeTime.At(profile_, step));
    out.TextField(kDiskTechnologies[tech]);
    out.Field(kDiskCapacities[Below(Combine(key, 17), 4)]);
    out.EndRow();
  }
  out.EndBlock();
}

void DayGenerator::WriteDirectorBlock(TtpWriter& out, std::size_t which,
                                      std::int64_t step) const {
  const std::size_t c = kFirstDirectorCategory + which;
  const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);
  const std::uint64_t scale = kDirectorCategories[which].iosPerSec;
  BeginData(out, c, static_cast<std::size_t>(o_.directors));
  char id[32];
  for (int i = 0; i < o_.directors; ++i) {
    // The factor 16 spreads the director salts to 3, 19, 35, 51 and 67, clear of the other
    // categories' salts and of the fillers from 1000 up.
    const std::uint64_t key =
        Key(kSaltDirector + 16 * which, static_cast<std::uint64_t>(i));
    const int length = DirectorId(id, sizeof id, kDirectorCategories[which].prefix, i);
    // For a scale of 4000 this gives 1000 to 4999 operations a second, of which 55 to 89 percent
    // are reads; writes take the remainder, so no operation is lost to rounding.
    const std::uint64_t iosPerSec = scale / 4 + Below(Combine(key, 1), scale);
    const std::uint64_t readsPerSec = iosPerSec * (55 + Below(Combine(key, 2), 35)) / 100;
    const Counter reads(Combine(key, 3), readsPerSec * iv);
    const Counter writes(Combine(key, 4), (iosPerSec - readsPerSec) * iv);
    const std::uint64_t r = reads.At(profile_, step);
    const std::uint64_t w = writes.At(profile_, step);
    out.BeginRow(categories_[c], std::string_view(id, static_cast<std::size_t>(length)));
    out.Field(r + w);
    out.Field(r);
    out.Field(w);
    out.Field(Gauge(profile_, key, step, 20 + Below(Combine(key, 5), 70)));
    out.EndRow();
  }
  out.EndBlock();
}

void DayGenerator::WritePortBlock(TtpWriter& out, std::int64_t step) const {
  const std::uint64_t iv = static_cast<std::uint64_t>(o_.intervalSeconds);
  const CategoryDef& category = categories_[kPortCategory];
  BeginData(out, kPortCategory,
            static_cast<std::size_t>(o_.directors) * static_cast<std::size_t>(o_.ports));
  char id[48];
  for (int i = 0; i < o_.directors; ++i) {
    for (int p = 0; p < o_.ports; ++p) {
      // The stride is the largest port count, not the configured one, so numbers cannot collide
      // and a port keeps its values when --ports changes. Port 2 of director 1 is number 66.
      const std::uint64_t key =
          Key(kSaltPort, static_cast<std::uint64_t>(i) * kMaxPorts + p);
      // The ports belong to the front-end (Dir-Fibre) directors: "FA-01A:0".
      int length = DirectorId(id, sizeof id, kDirectorCategories[0].prefix, i);
      length += std::snprintf(id + length, sizeof id - length, ":%d", p);
      const std::uint64_t iosPerSec = 100 + Below(Combine(key, 1), 1500);
      const std::uint64_t kbPerIo = 4 + Below(Combine(key, 2), 60);
      const Counter ios(Combine(key, 3), iosPerSec * iv);
      const std::uint64_t value = ios.At(profile_, step);
      out.BeginRow(category, std::string_view(id, static_cast<std::size_t>(length)));
      out.Field(value);
      out.Field(value * kbPerIo);
      out.Field(Gauge(profile_, key, step, 10 + Below(Combine(key, 4), 80)));
      out.EndRow();
    }
  }
  out.EndBlock();
}

void DayGenerator::WriteSpaceBlock(TtpWriter& out, std::int64_t step) const {
  // One pool per eight disks (the last one may hold fewer), at most 64.
  const int pools = std::min(kMaxPools, (o_.disks + kDisksPerPool - 1) / kDisksPerPool);
  const CategoryDef& category = categories_[kSpaceCategory];
  BeginData(out, kSpaceCategory, static_cast<std::size_t>(pools));
  char id[16];
  for (int i = 0; i < pools; ++i) {
    const std::uint64_t key = Key(kSaltPool, static_cast<std::uint64_t>(i));
    const int length = std::snprintf(id, sizeof id, "Pool-%02d", i + 1);
    // The last pool takes what remains: 20 disks make pools of 8, 8 and 4.
    const int poolDisks = std::min(kDisksPerPool, o_.disks - kDisksPerPool * i);
    const std::uint64_t total = static_cast<std::uint64_t>(poolDisks) * kPoolDiskMegabytes;
    // Space fills slowly through the day from a level of 30 to 80 %.
    const std::uint64_t start = total * (30 + Below(Combine(key, 1), 50)) / 100;
    // Growth is 0 to 3 MB a minute, converted to one interval: at 300 seconds a draw of 3 adds 15
    // MB per step.
    const std::uint64_t growth =
        Below(Combine(key, 2), 4) * static_cast<std::uint64_t>(o_.intervalSeconds) / 60;
    // The clamp also keeps total - used from wrapping below zero, as both are unsigned.
    const std::uint64_t used =
        std::min(total, start + growth * static_cast<std::uint64_t>(step));
    out.BeginRow(category, std::string_view(id, static_cast<std::size_t>(length)));
    out.Field(used);
    out.Field(total - used);
    out.Field(total);
    out.EndRow();
  }
  out.EndBlock();
}

}  // namespace ttp_generator
