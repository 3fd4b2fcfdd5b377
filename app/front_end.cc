#include "app/front_end.h"

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "app/agent_settings.h"
#include "app/archive_discovery.h"
#include "app/check_mode.h"
#include "app/help.h"
#include "app/options.h"
#include "app/result_messages.h"
#include "app/value_limits.h"
#include "convert/conversion.h"
#include "platform/platform.h"

namespace app {
namespace {

// The value a setting takes when it cannot be read: the two characters C:\.
constexpr std::string_view kDefaultSetting = "C:\\";

// Standard output is fully buffered when it goes to a file or a pipe, while
// standard error is not; every write to standard output is flushed so that
// the two streams keep the order in which the program wrote them. The text
// goes out up to its first NUL, as fputs would write it.
void PrintOut(const std::string& text) {
  platform::WriteToStandardOutput(std::string_view(text.c_str()));
}

void PrintError(const char* text) {
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// A message printed through "%s\n", as the result messages are: each ends
// in a line feed already, so an empty line follows it.
void PrintMessageLine(const std::string& message) { PrintOut(message + "\n"); }

std::string ReadSettingOrDefault(const CRegistry& registry,
                                 std::string_view valueName) {
  std::string value;
  if (!registry.ReadAgentSetting(valueName, &value)) {
    value = kDefaultSetting;
  }
  return value;
}

// The message of memory running out, in the form the catalogue's
// allocator has always printed it. Printed without building a string:
// memory may still be short.
void PrintMemoryMessage(std::size_t failedSize) {
  std::printf("Valloc ERROR allocating memory (%zu)\n", failedSize);
  std::fflush(stdout);
}

// The lines -verb prints before the conversion: the version and what the
// program was asked to do.
void PrintVerboseStart(int argc, char** argv, const std::string& host,
                       const std::string& date, const std::string& summaryPath,
                       int topCount) {
  const char* programName =
      (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
  std::fputs(VersionLine().c_str(), stdout);
  std::printf(
      "%s: convert ttp to cpc : HOST: %s  Date: %s  PERF %s: TOP: %d  "
      "Verbose: %d\n",
      programName, host.c_str(), date.c_str(), summaryPath.c_str(), topCount, 1);
  std::fflush(stdout);
}

// The archive folder that holds `host`'s folder, found among the
// comma-separated folders of `emcDataDirectory`; when none does, the whole
// list as configured (commas included), after saying so.
std::string ArchiveDirectoryOf(const std::string& emcDataDirectory,
                               const std::string& host, bool verbose) {
  std::string archiveDirectory;
  if (!FindTtpArchiveDirectory(emcDataDirectory, &archiveDirectory, host,
                               verbose)) {
    PrintError("Unable to find ttp archive directory \n");
    return emcDataDirectory;
  }
  if (verbose) {
    std::printf("TTP data archive directory found at %s\n",
                archiveDirectory.c_str());
    std::fflush(stdout);
  }
  return archiveDirectory;
}

int Run(int argc, char** argv) {
  // A person asking for help or the version gets it and exit status 0:
  // nothing was converted. Only the exact command lines of help.h ask.
  switch (ClassifyCommandLine(argc, argv)) {
    case Request::kUsage:
      PrintOut(UsageText());
      return 0;
    case Request::kVersion:
      PrintOut(VersionText());
      return 0;
    case Request::kConversion:
      break;
  }

  int topCount = 10;
  bool verbose = false;

  const CRegistry registry;
  const std::string dataDirectory =
      ReadSettingOrDefault(registry, "DataDirectory");
  const std::string emcDataDirectory =
      ReadSettingOrDefault(registry, "EMCDataDirectory");

  std::string host;
  std::string date;
  std::string summaryPath;
  bool check = false;
  ParseCommandLine(argv, host, date, summaryPath, topCount, verbose, &check);

  // Refuse values beyond their limits before anything is probed or
  // created: the run would otherwise work on values other than those given.
  const std::string refusal = CheckValueLimits(
      {dataDirectory, emcDataDirectory, host, date, summaryPath});
  if (!refusal.empty()) {
    PrintMessageLine(refusal);
    return 0;
  }

  // The check reads the day as the conversion below would and reports,
  // creating nothing; its report says what the verbose lines and the
  // warnings would.
  if (check) {
    return RunCheckMode(
        {dataDirectory, emcDataDirectory, host, date, summaryPath, verbose});
  }

  if (verbose) PrintVerboseStart(argc, argv, host, date, summaryPath, topCount);

  if (dataDirectory.empty()) {
    PrintError("RIRERiriv registry entry DataDirectory is not set\n");
  }
  if (emcDataDirectory.empty()) {
    PrintError("RIRERiriv registry entry EMCDataDirectory is not set\n");
  }

  convert::ConversionRequest request;
  request.summaryPath = summaryPath;
  request.host = host;
  request.archiveDirectory = ArchiveDirectoryOf(emcDataDirectory, host, verbose);
  request.date = date;
  request.dataDirectory = dataDirectory;
  request.topCount = topCount;
  convert::ConversionDetail detail;
  const convert::ConversionResult result =
      convert::ProcessEMCttp(request, &detail);
  if (result == convert::kConversionSucceeded) return 1;
  if (result == convert::kMemoryExhausted) {
    PrintMemoryMessage(detail.failedAllocationSize);
    return 0;
  }

  PrintMessageLine(FormatResultMessage(
      result, {summaryPath, date, emcDataDirectory, host, detail.failedPath}));
  return 0;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  // The front end's own memory (settings, options, paths, messages) can
  // run out too; the end is the same as in the conversion, with no size
  // to tell (the standard library's failure does not carry it).
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    PrintMemoryMessage(0);
    return 0;
  }
}

}  // namespace app
