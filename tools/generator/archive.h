// A generated day on disk: where its files go and the writing of them all.
#ifndef VELM_TOOLS_GENERATOR_ARCHIVE_H_
#define VELM_TOOLS_GENERATOR_ARCHIVE_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/generator/options.h"

namespace ttp_generator {

// <out>/<host>/interval: the folder of the day's files.
std::filesystem::path IntervalFolder(const Options& options);

// <out>/<host>/interval/<date>_<index>.ttp
std::filesystem::path FilePath(const Options& options, int index);

struct GenerateResult {
  bool ok = false;
  std::string error;  // when not ok: what could not be done, and where
  int files = 0;           // files written whole
  std::uint64_t bytes = 0;  // their size together
};

// Creates the interval folder and writes every file of `options` (which
// must pass ValidateOptions), in index order, replacing files of the same
// names. Stops at the first folder or file that cannot be created or
// written; the files written before it stay.
GenerateResult GenerateArchive(const Options& options);

}  // namespace ttp_generator

#endif  // VELM_TOOLS_GENERATOR_ARCHIVE_H_
