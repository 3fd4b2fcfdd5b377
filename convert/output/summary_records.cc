/*
 * Holds the built-in table of record kinds and binds it to a category by turning metric names into
 * that category's metric indices. ResolveSummaryRows scans the table and yields one row per entry
 * naming the category, even if some or all of its metrics are missing. WrittenSummaryRows runs it
 * on the built-in table and keeps the rows whose first metric was found. Neither changes the
 * category, so the indices hold only while its metric order stays the same.
 */
#include "convert/output/summary_records.h"

#include <utility>

namespace convert {

using enum SummaryListing;

// The names are matched byte for byte against the catalogue, so they are
// kept exactly as the agent's record kinds define them, "read hits sec" and
// the title spelling of row 1 included. Titles are never written; a null
// title ends the table.
const SummaryRecordDef kSummaryRecords[] = {
    {"EMC System Record", 8000, kAll, "System",
     {"ios per sec", "reads per sec", "writes per sec", "read hits per sec",
      "write hits per sec", "Kbytes read per sec", "Kbytes written per sec",
      "deferred writes per sec"}},
    {"LU Top Oveall I/O Rate", 8001, kTop, "Devices", {"ios per sec"}},
    {"LU Top Reads", 8002, kTop, "Devices", {"reads per sec"}},
    {"LU Top Writes", 8003, kTop, "Devices", {"writes per sec"}},
    {"LU Top Read Hits", 8004, kTop, "Devices", {"read hits sec"}},
    {"LU Top Write Hits", 8005, kTop, "Devices", {"write hits per sec"}},
    {"LU Top Kbytes Read", 8006, kTop, "Devices", {"Kbytes read per sec"}},
    {"LU Top Kbytes Write", 8007, kTop, "Devices", {"Kbytes written per sec"}},
    {"LU Top Write Pending Count", 8008, kTop, "Devices",
     {"write pending count"}},
    {"LU Top Average Read Time", 8009, kTop, "Devices",
     {"sampled average read time (ms)"}},
    {"LU Top Average Write Time", 8010, kTop, "Devices",
     {"sampled average write time (ms)"}},
    {"Front-end Director", 8011, kAll, "Dir-Fibre",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, kAll, "Dir-Escon",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, kAll, "Dir-Ficon",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, kAll, "Dir-SA",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, kAll, "Dir-RA1",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, kAll, "Dir-RA2",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, kAll, "Dir-RFb",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Back-end Director", 8012, kAll, "Dir-DA",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"PD Top Read Commands", 8013, kTop, "Disks", {"read commands per sec"}},
    {"PD Top Write Commands", 8014, kTop, "Disks", {"write commands per sec"}},
    {"PD Top Verify Commands", 8015, kTop, "Disks", {"verify commands per sec"}},
    {"PD Top Skip Mask Commands", 8016, kTop, "Disks",
     {"skip mask commands per sec"}},
    {"PD Top XOR Write Commands", 8017, kTop, "Disks",
     {"XOR write commands per sec"}},
    {"PD Top Kbytes read", 8018, kTop, "Disks", {"Kbytes read per sec"}},
    {"PD Top Kbytes write", 8019, kTop, "Disks", {"Kbytes written per sec"}},
    {"PD Top Average read time", 8020, kTop, "Disks", {"total read time per sec"}},
    {"PD Top Average write time", 8021, kTop, "Disks",
     {"total write time per sec"}},
    {"Director Port", 8022, kAll, "Dir-Port",
     {"ios per sec", "throughput in Kbytes per sec"}},
    {"Storage Space", 8023, kAll, "Space", {"Mbytes used", "Mbytes unused"}},
    {nullptr, 0, kAll, nullptr, {}},
};

std::vector<SummaryReportRow> ResolveSummaryRows(const TtpCategory& category,
                                                 const SummaryRecordDef* table) {
  std::vector<SummaryReportRow> rows;
  if (table == nullptr) return rows;
  // Only a null title stops this walk, so a table passed by the caller must end with such a row
  // too. The walk does not stop at a match: "Devices" collects ten rows, 8001 to 8010.
  for (const SummaryRecordDef* def = table; def->title != nullptr; ++def) {
    if (def->category == nullptr || category.name != def->category) continue;
    SummaryReportRow row;
    row.recordId = def->recordId;
    row.listing = def->listing;
    // The slot bound is tested before the slot is read, because a list that fills every slot has
    // no null to end it.
    for (std::size_t slot = 0;
         slot < kSummaryRecordNameSlots && def->metricNames[slot] != nullptr;
         ++slot) {
      const std::int32_t index = FindMetricIndex(category, def->metricNames[slot]);
      // Only slot 0 sets firstMetric, so a later name never takes the place of a missing first
      // one.
      if (slot == 0) row.firstMetric = index;
      // A missing name leaves no gap. With "ios per sec" at index 0, "writes per sec" at 2 and no
      // "reads per sec", fields becomes {0, 2}, and the report line has two values.
      if (index >= 0) row.fields.push_back(index);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SummaryReportRow> WrittenSummaryRows(const TtpCategory& category) {
  std::vector<SummaryReportRow> rows = ResolveSummaryRows(category);
  // The summary writer indexes the category's metrics with firstMetric without checking it, so a
  // row holding -1 must not reach it. Erasing keeps the remaining rows in table order.
  std::erase_if(rows, [](const SummaryReportRow& row) { return row.firstMetric < 0; });
  return rows;
}

}  // namespace convert
