#include "convert/catalogue/catalogue.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace convert {
namespace {

// The largest chunk of instance arrays: many instances each (a Devices
// instance of 40 metrics takes 1,120 bytes), and large enough that the
// allocator maps it apart, its pages untouched until rows are evaluated.
constexpr std::size_t kInstanceArrayChunkBytes = 256 * 1024;
// The first chunk of a category, for a few instances.
constexpr std::size_t kFirstInstanceArrayChunkBytes = 4 * 1024;

}  // namespace

TtpCategory& AddCategory(TtpCatalogue& catalogue, std::string_view name) {
  auto category = std::make_unique<TtpCategory>();
  category->name = std::string(name);
  category->id = catalogue.nextId++;
  category->isDevices = category->name == "Devices";
  category->isSystem = category->name == "System";
  TtpCategory& added = *category;
  catalogue.categories.push_back(std::move(category));
  // emplace keeps the first category of a name: later ones are never found.
  catalogue.categoryIndex.emplace(added.name, &added);
  return added;
}

std::int32_t AddMetric(TtpCatalogue& catalogue, TtpCategory& category,
                       TtpMetric metric) {
  metric.id = catalogue.nextId++;
  const std::int32_t index = category.metricCount();
  if (category.isDevices) {
    DerivedColumns& columns = catalogue.derivedColumns;
    for (const DerivedColumnRole& role : kDerivedColumnRoles) {
      std::int32_t& column = columns.*role.column;
      if (column < 0 && metric.name == role.name) column = index;
    }
  }
  category.metrics.push_back(std::move(metric));
  return index;
}

TtpCategory* FindCategory(const TtpCatalogue& catalogue, std::string_view name) {
  const auto found = catalogue.categoryIndex.find(name);
  return found == catalogue.categoryIndex.end() ? nullptr : found->second;
}

std::int32_t FindMetricIndex(const TtpCategory& category,
                             std::string_view name) {
  for (std::size_t i = 0; i < category.metrics.size(); ++i) {
    if (category.metrics[i].name == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

TtpInstance& AddInstance(TtpCategory& category, std::string_view key) {
  const std::size_t n = category.metrics.size();
  // The four arrays one after another: the 8-byte arrays first, so that
  // every array is aligned, and the three that each row touches next to
  // each other. Rounded up so that the next instance's arrays are aligned.
  const std::size_t bytes =
      (n * (sizeof(std::int64_t) + 2 * sizeof(double) + sizeof(std::int32_t)) + 7) &
      ~std::size_t{7};
  if (bytes > category.arraysLeft) {
    // Chunks grow with the category: a category of a few instances takes
    // little, a large one few chunks.
    const std::size_t grown =
        category.arrayChunks.empty()
            ? kFirstInstanceArrayChunkBytes
            : std::min(2 * category.arrayChunkBytes, kInstanceArrayChunkBytes);
    const std::size_t size = std::max(bytes, grown);
    category.arrayChunkBytes = grown;
    std::unique_ptr<void, FreeDeleter> chunk(AllocZeroed(size));
    category.arrayChunks.push_back(std::move(chunk));
    category.nextArrays = static_cast<char*>(category.arrayChunks.back().get());
    category.arraysLeft = size;
  }
  char* const block = category.nextArrays;
  TtpInstance& instance = category.instances.emplace_back();
  category.nextArrays += bytes;
  category.arraysLeft -= bytes;
  instance.previousRaw = reinterpret_cast<std::int64_t*>(block);
  instance.current = reinterpret_cast<double*>(block + n * 8);
  instance.total = reinterpret_cast<double*>(block + n * 16);
  instance.rankNext = reinterpret_cast<std::int32_t*>(block + n * 24);
  instance.key = std::string(key);
  return instance;
}

void ReleaseCatalogue(TtpCatalogue& catalogue) {
  catalogue.categoryIndex.clear();
  catalogue.categories.clear();
}

}  // namespace convert
