#include "convert/output/summary_records.h"

namespace convert {

// The names are matched byte for byte against the catalogue, so they are
// kept exactly as the agent's record kinds define them, "read hits sec" and
// the title spelling of row 1 included. Titles are never written; a null
// title ends the table.
const SummaryRecordDef kSummaryRecords[] = {
    {"EMC System Record", 8000, 0, "System",
     {"ios per sec", "reads per sec", "writes per sec", "read hits per sec",
      "write hits per sec", "Kbytes read per sec", "Kbytes written per sec",
      "deferred writes per sec"}},
    {"LU Top Oveall I/O Rate", 8001, 1, "Devices", {"ios per sec"}},
    {"LU Top Reads", 8002, 1, "Devices", {"reads per sec"}},
    {"LU Top Writes", 8003, 1, "Devices", {"writes per sec"}},
    {"LU Top Read Hits", 8004, 1, "Devices", {"read hits sec"}},
    {"LU Top Write Hits", 8005, 1, "Devices", {"write hits per sec"}},
    {"LU Top Kbytes Read", 8006, 1, "Devices", {"Kbytes read per sec"}},
    {"LU Top Kbytes Write", 8007, 1, "Devices", {"Kbytes written per sec"}},
    {"LU Top Write Pending Count", 8008, 1, "Devices",
     {"write pending count"}},
    {"LU Top Average Read Time", 8009, 1, "Devices",
     {"sampled average read time (ms)"}},
    {"LU Top Average Write Time", 8010, 1, "Devices",
     {"sampled average write time (ms)"}},
    {"Front-end Director", 8011, 0, "Dir-Fibre",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, 0, "Dir-Escon",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, 0, "Dir-Ficon",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, 0, "Dir-SA",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, 0, "Dir-RA1",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, 0, "Dir-RA2",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Front-end Director", 8011, 0, "Dir-RFb",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"Back-end Director", 8012, 0, "Dir-DA",
     {"ios per sec", "reads per sec", "writes per sec"}},
    {"PD Top Read Commands", 8013, 1, "Disks", {"read commands per sec"}},
    {"PD Top Write Commands", 8014, 1, "Disks", {"write commands per sec"}},
    {"PD Top Verify Commands", 8015, 1, "Disks", {"verify commands per sec"}},
    {"PD Top Skip Mask Commands", 8016, 1, "Disks",
     {"skip mask commands per sec"}},
    {"PD Top XOR Write Commands", 8017, 1, "Disks",
     {"XOR write commands per sec"}},
    {"PD Top Kbytes read", 8018, 1, "Disks", {"Kbytes read per sec"}},
    {"PD Top Kbytes write", 8019, 1, "Disks", {"Kbytes written per sec"}},
    {"PD Top Average read time", 8020, 1, "Disks", {"total read time per sec"}},
    {"PD Top Average write time", 8021, 1, "Disks",
     {"total write time per sec"}},
    {"Director Port", 8022, 0, "Dir-Port",
     {"ios per sec", "throughput in Kbytes per sec"}},
    {"Storage Space", 8023, 0, "Space", {"Mbytes used", "Mbytes unused"}},
    {nullptr, 0, 0, nullptr, {}},
};

}  // namespace convert
