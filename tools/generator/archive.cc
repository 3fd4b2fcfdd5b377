/*
 * Writes a generated day to disk. GenerateArchive makes the folder, then for each index opens a
 * file and lets one DayGenerator write it through an OutputBuffer whose sink is fwrite. The first
 * failure ends the run with its error text.
 */
#include "tools/generator/archive.h"

#include <cstdio>
#include <string_view>
#include <system_error>

#include "tools/generator/day_generator.h"
#include "tools/generator/output_buffer.h"

namespace ttp_generator {

std::filesystem::path IntervalFolder(const Options& options) {
  return std::filesystem::path(options.outDir) / options.host / "interval";
}

std::filesystem::path FilePath(const Options& options, int index) {
  return IntervalFolder(options) / (options.date + "_" + std::to_string(index) + ".ttp");
}

GenerateResult GenerateArchive(const Options& options) {
  GenerateResult result;
  const DayGenerator generator(options);
  std::error_code ec;
  const std::filesystem::path folder = IntervalFolder(options);
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    result.error = "cannot create " + folder.string() + ": " + ec.message();
    return result;
  }
  // The generator takes the position in the list, the file name the index itself: for indices 2,9,
  // ordinal 1 writes the file ending in _9.ttp.
  for (std::size_t ordinal = 0; ordinal < options.indices.size(); ++ordinal) {
    const std::filesystem::path path = FilePath(options, options.indices[ordinal]);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
      result.error = "cannot create " + path.string();
      return result;
    }
    OutputBuffer out(!options.lfOnly, [file](std::string_view block) {
      return std::fwrite(block.data(), 1, block.size(), file) == block.size();
    });
    generator.WriteFile(ordinal, out);
    // fclose can report a write error that fwrite did not, and it runs before the test so that a
    // failed file is closed too.
    const bool closed = std::fclose(file) == 0;
    if (out.failed() || !closed) {
      result.error = "cannot write " + path.string();
      return result;
    }
    result.bytes += out.bytes();
    ++result.files;
  }
  result.ok = true;
  return result;
}

}  // namespace ttp_generator
