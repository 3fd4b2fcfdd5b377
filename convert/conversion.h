// The conversion of one day of a storage system's TTP archive into the
// interval CPC file and, on request, the summary file.
#ifndef VELM_CONVERT_CONVERSION_H_
#define VELM_CONVERT_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace convert {

// Format version of both output files: the interval CPC file's header
// record and the summary file's first line and 200 record carry it.
inline constexpr std::int32_t kOutputFormatMajor = 9;
inline constexpr std::int32_t kOutputFormatMinor = 2;

// What main asks the engine to convert. Built by the front end, only read
// by the engine. The front end keeps every text within its limit.
struct ConversionRequest {
  std::string summaryPath;       // at most 1023 characters; empty: no summary
  std::string host;              // at most 127 characters
  std::string archiveDirectory;  // at most 1023: the folder holding the host folder
  std::string date;              // at most 31: YYYYMMDD
  std::string dataDirectory;     // at most 511; empty: no interval records
  std::int32_t topCount = 10;    // instances listed per ranked summary record
  // Threads that work beside the one reading the files (evaluating rows,
  // reading ahead, scanning files in the second pass); -1: one less than
  // the machine's processors. Changes only the speed, never the files
  // written.
  std::int32_t workerThreads = -1;
};

// Outcome of ProcessEMCttp. Only main turns it into a message.
using ConversionResult = int;
inline constexpr ConversionResult kConversionSucceeded = 1;
inline constexpr ConversionResult kCpcFileNotCreated = -1;
inline constexpr ConversionResult kIdMismatch = -2;
inline constexpr ConversionResult kSummaryFileNotCreated = -3;
inline constexpr ConversionResult kNoTtpFileFound = -4;
// A write to the interval CPC file, or its close, failed (disk full, file
// too large): the file is incomplete.
inline constexpr ConversionResult kCpcFileWriteFailed = -5;
// A write to the summary file, or its close, failed.
inline constexpr ConversionResult kSummaryFileWriteFailed = -6;
// The date is not YYYYMMDD with a month from 1 to 12 (fewer than eight
// characters, or a month without a name). Nothing is created.
inline constexpr ConversionResult kInvalidDate = -7;

// Memory ran out (an allocation failed, in any thread of the conversion).
// The conversion stopped there: what had been handed to the output files
// was written to them, so each holds a prefix of what a whole run writes.
inline constexpr ConversionResult kMemoryExhausted = -8;

// A file of the day opened but a read of it failed (an I/O error), in
// either pass. The conversion stopped there: the output files keep what
// the lines read before the failure gave, each a prefix of what a whole
// run writes, and are closed; the failure itself adds nothing to them. In
// the first pass no summary file is created.
inline constexpr ConversionResult kTtpFileReadFailed = -9;

// What a conversion tells beside its result.
struct ConversionDetail {
  // With kMemoryExhausted: the size in bytes of the request that failed,
  // when it is known (catalogue memory); 0 when it is not (a string, a
  // container or a buffer of the standard library, whose failure does not
  // carry its size). A request of 0 bytes never fails, so 0 means unknown.
  std::size_t failedAllocationSize = 0;
  // With kTtpFileReadFailed: the path of the file whose read failed, as
  // the program built it ("<archive>\<host>\interval\<date>_<n>.ttp",
  // backslashes included).
  std::string failedPath;
};

// Converts the day that `request` names. Prints nothing and ends nothing:
// every failure, memory exhaustion included, is a result. Fills *detail
// when `detail` is not null.
ConversionResult ProcessEMCttp(const ConversionRequest& request,
                               ConversionDetail* detail = nullptr);

}  // namespace convert

#endif  // VELM_CONVERT_CONVERSION_H_
