// Facts the TTP header sections supply, and the timestamps the conversion
// follows.
#ifndef VELM_CONVERT_TTP_HEADER_FACTS_H_
#define VELM_CONVERT_TTP_HEADER_FACTS_H_

#include <cstdint>
#include <string>

namespace convert {

// Taken while the first pass reads the TTP files. Texts are kept whole,
// however long. Before the section that supplies a fact has been read, the
// fact holds the value given here.
struct HeaderFacts {
  std::string systemType;    // "<Symmetrix: ...>" / "<Clariion: ...>", first file
  std::string systemSerial;  // same line, first file
  std::int32_t versionMajor = 0;  // "<VERSION: %d.%d>", first file
  std::int32_t versionMinor = 0;
  std::int32_t intervalSeconds = 0;  // "<TIME INTERVAL>", last file read
  std::string model;                 // "<UCFG: System>", last file read
};

// Date and time of a TIMESTAMP line.
struct Timestamp {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
};

// Time of the first timestamp of the first file (in index order) that has a
// second timestamp. While not captured it reads 0, 0, 0.
struct StartTime {
  bool captured = false;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
};

}  // namespace convert

#endif  // VELM_CONVERT_TTP_HEADER_FACTS_H_
