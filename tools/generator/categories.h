// The categories a generated file defines in its METRIC blocks: their
// names, key names and metrics, in file order.
#ifndef VELM_TOOLS_GENERATOR_CATEGORIES_H_
#define VELM_TOOLS_GENERATOR_CATEGORIES_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tools/generator/options.h"

namespace ttp_generator {

// How a metric is declared, which decides its definition line and whether
// a data row carries a field for it.
enum class MetricKind {
  kLongLongRate,  // "name,longlong,ConvertToRate,"
  kIntRate,       // "name,int,ConvertToRate,"
  kInt,           // "name,int,": a reading
  kLongLong,      // "name,longlong,": a reading
  kDerived,       // "name,longlong,Derived,": no field in data rows
  kFloat,         // "name,float,"
  kString,        // "name,string,"
};

struct MetricDef {
  std::string name;
  MetricKind kind;
};

struct CategoryDef {
  std::string name;
  std::string keyName;  // first field of the ",string,Key" line
  std::vector<MetricDef> metrics;
};

// The director categories, in file order.
struct DirectorCategory {
  const char* name;
  const char* prefix;       // of the instance keys
  std::uint64_t iosPerSec;  // typical peak load of one director
};
// Front-end directors carry the hosts' I/O, back-end ones the disks' share
// of it, and the remote and mainframe ones much less.
inline constexpr DirectorCategory kDirectorCategories[] = {
    {"Dir-Fibre", "FA", 4000}, {"Dir-SA", "SA", 600}, {"Dir-RA1", "RA", 600},
    {"Dir-RFb", "RF", 600},    {"Dir-DA", "DA", 2500},
};
inline constexpr std::size_t kDirectorCategoryCount =
    std::size(kDirectorCategories);

// Positions of the categories in BuildCategories' result; the METRIC and
// DATA lines number them from 1 in this order.
inline constexpr std::size_t kSystemCategory = 0;
inline constexpr std::size_t kDevicesCategory = 1;
inline constexpr std::size_t kDisksCategory = 2;
inline constexpr std::size_t kFirstDirectorCategory = 3;
inline constexpr std::size_t kPortCategory =
    kFirstDirectorCategory + kDirectorCategoryCount;
inline constexpr std::size_t kSpaceCategory = kPortCategory + 1;

// The categories of a day generated with `options`: System, Devices (the
// kNamedDeviceMetrics named metrics, then fillers up to options.metrics),
// Disks, the director categories, Dir-Port and Space.
std::vector<CategoryDef> BuildCategories(const Options& options);

// The definition line of `metric` in a METRIC block, without its line end.
std::string DefinitionLine(const MetricDef& metric);

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_CATEGORIES_H_
