// ttp_generate: writes one storage system's day of TTP interval files with
// realistic, reproducible content (see tools/generator/).
//
// Exit status: 0 when every file was written, 1 when a file or folder could
// not be written, 2 for bad options (with the usage on standard error).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/generator/archive.h"
#include "tools/generator/options.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ttp_generator::ParseOutcome parsed = ttp_generator::ParseOptions(args);
  using Action = ttp_generator::ParseOutcome::Action;
  if (parsed.action == Action::kHelp) {
    std::fputs(ttp_generator::UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.action == Action::kError) {
    std::fprintf(stderr, "ttp_generate: %s\n%s", parsed.error.c_str(),
                 ttp_generator::UsageText().c_str());
    return 2;
  }

  const ttp_generator::Options& o = parsed.options;
  const ttp_generator::GenerateResult result = ttp_generator::GenerateArchive(o);
  if (!result.ok) {
    std::fprintf(stderr, "ttp_generate: %s\n", result.error.c_str());
    return 1;
  }
  if (o.verbose) {
    std::printf("ttp_generate: %d files, %llu bytes, indices %d..%d, in %s\n",
                result.files, static_cast<unsigned long long>(result.bytes),
                o.indices.front(), o.indices.back(),
                ttp_generator::IntervalFolder(o).string().c_str());
  }
  return 0;
}
