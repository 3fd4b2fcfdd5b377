/*
 * Builds the table of categories and their metrics that describes a generated day, and turns a
 * metric into its definition line. BuildCategories fills the categories in a fixed order, mostly
 * through Add, and sizes only Devices by the options. Each metric carries a kind, which
 * DefinitionLine looks up to get the text after the name, so a new kind needs a row in
 * kKindDeclarations.
 */
#include "tools/generator/categories.h"

#include <initializer_list>
#include <utility>

namespace ttp_generator {
namespace {

// Plausible extra Devices counters, used in this order before numbered
// ones.
struct FillerName {
  const char* name;
  MetricKind kind;
};
// Sixteen names. Changing their order changes which metrics a given --metrics value yields.
constexpr FillerName kDeviceFillers[] = {
    {"seq reads per sec", MetricKind::kLongLongRate},
    {"seq writes per sec", MetricKind::kLongLongRate},
    {"random reads per sec", MetricKind::kLongLongRate},
    {"random writes per sec", MetricKind::kLongLongRate},
    {"random read hits per sec", MetricKind::kLongLongRate},
    {"random write hits per sec", MetricKind::kLongLongRate},
    {"read misses per sec", MetricKind::kLongLongRate},
    {"write misses per sec", MetricKind::kLongLongRate},
    {"queue depth", MetricKind::kInt},
    {"prefetched tracks per sec", MetricKind::kLongLongRate},
    {"prefetched tracks used per sec", MetricKind::kLongLongRate},
    {"destaged tracks per sec", MetricKind::kIntRate},
    {"copy tracks per sec", MetricKind::kLongLongRate},
    {"blocks read per sec", MetricKind::kLongLongRate},
    {"blocks written per sec", MetricKind::kLongLongRate},
    {"format pending tracks", MetricKind::kInt},
};

// What follows a metric's name on its definition line, by kind. Every kind
// has its row.
struct KindDeclaration {
  MetricKind kind;
  // Starts with the comma that ends the name, since DefinitionLine joins the two without adding
  // anything: "queue depth" of kind kInt gives "queue depth,int,".
  const char* declaration;
};
constexpr KindDeclaration kKindDeclarations[] = {
    {MetricKind::kLongLongRate, ",longlong,ConvertToRate,"},
    {MetricKind::kIntRate, ",int,ConvertToRate,"},
    {MetricKind::kInt, ",int,"},
    {MetricKind::kLongLong, ",longlong,"},
    {MetricKind::kDerived, ",longlong,Derived,"},
    {MetricKind::kFloat, ",float,"},
    {MetricKind::kString, ",string,"},
};

// Appends metrics of one kind to `category`, in the order given.
void Add(CategoryDef& category, MetricKind kind,
         std::initializer_list<const char*> names) {
  // Appends without looking for duplicates, so repeated calls on one category build up its order.
  for (const char* name : names) category.metrics.push_back({name, kind});
}

}  // namespace

// The vector's order is the order of the categories. Each one is moved in once its metrics are
// complete, so its local variable must not be used after the push_back.
std::vector<CategoryDef> BuildCategories(const Options& o) {
  using K = MetricKind;
  std::vector<CategoryDef> categories;

  CategoryDef system{"System", "system id", {}};
  Add(system, K::kLongLongRate,
      {"ios per sec", "reads per sec", "writes per sec", "read hits per sec",
       "write hits per sec", "Kbytes read per sec", "Kbytes written per sec",
       "deferred writes per sec"});
  Add(system, K::kInt, {"write pending count"});
  Add(system, K::kFloat, {"percent cache used"});
  categories.push_back(std::move(system));

  // The order of these fourteen is the order of the fields that
  // DayGenerator writes for a device.
  CategoryDef devices{"Devices", "device id", {}};
  // Add is called once per run of equal kinds, not once per kind, because "write pending count"
  // has to stand between two groups of rates.
  Add(devices, K::kLongLongRate,
      {"ios per sec", "reads per sec", "writes per sec", "read hits sec",
       "write hits per sec", "Kbytes read per sec", "Kbytes written per sec"});
  Add(devices, K::kInt, {"write pending count"});
  Add(devices, K::kLongLongRate,
      {"sampled reads per sec", "sampled writes per sec", "sampled read time per sec",
       "sampled write time per sec"});
  // Derived metrics are defined but take no field in a row: the twelve metrics above give twelve
  // fields after the device id.
  Add(devices, K::kDerived,
      {"sampled average read time (ms)", "sampled average write time (ms)"});
  constexpr int kNamedFillers = static_cast<int>(std::size(kDeviceFillers));
  // Fills Devices up to o.metrics in total. With 40 there are 26 to add: the sixteen named
  // fillers, then "extra counter 1 per sec" to "extra counter 10 per sec". With exactly the named
  // metrics the loop adds nothing.
  for (int k = 0; k < o.metrics - kNamedDeviceMetrics; ++k) {
    if (k < kNamedFillers) {
      devices.metrics.push_back({kDeviceFillers[k].name, kDeviceFillers[k].kind});
    } else {
      devices.metrics.push_back(
          {"extra counter " + std::to_string(k - kNamedFillers + 1) + " per sec",
           K::kLongLongRate});
    }
  }
  categories.push_back(std::move(devices));

  CategoryDef disks{"Disks", "disk id", {}};
  Add(disks, K::kLongLongRate,
      {"read commands per sec", "write commands per sec", "verify commands per sec",
       "skip mask commands per sec", "XOR write commands per sec", "Kbytes read per sec",
       "Kbytes written per sec", "total read time per sec", "total write time per sec"});
  Add(disks, K::kString, {"disk technology"});
  Add(disks, K::kInt, {"capacity (MB)"});
  categories.push_back(std::move(disks));

  // The director categories differ only in name; all of them get the same four metrics and the
  // same key heading.
  for (const DirectorCategory& director : kDirectorCategories) {
    CategoryDef category{director.name, "director id", {}};
    Add(category, K::kLongLongRate, {"ios per sec", "reads per sec", "writes per sec"});
    Add(category, K::kInt, {"percent busy"});
    categories.push_back(std::move(category));
  }

  CategoryDef ports{"Dir-Port", "port id", {}};
  Add(ports, K::kLongLongRate, {"ios per sec", "throughput in Kbytes per sec"});
  Add(ports, K::kInt, {"percent busy"});
  categories.push_back(std::move(ports));

  CategoryDef space{"Space", "pool id", {}};
  // Plain amounts, so their kind declares longlong without ConvertToRate, unlike the throughput
  // counters above.
  Add(space, K::kLongLong, {"Mbytes used", "Mbytes unused", "Mbytes total"});
  categories.push_back(std::move(space));
  return categories;
}

std::string DefinitionLine(const MetricDef& metric) {
  // Searches by kind, so the rows of the table may stand in any order.
  for (const KindDeclaration& k : kKindDeclarations) {
    if (k.kind == metric.kind) return metric.name + k.declaration;
  }
  // Not reached: the table holds every kind.
  return metric.name + ",";
}

}  // namespace ttp_generator
