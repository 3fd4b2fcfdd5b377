// A METRIC block of a TTP file: one category of the catalogue and its
// metrics.
#ifndef VELM_CONVERT_TTP_METRIC_BLOCK_H_
#define VELM_CONVERT_TTP_METRIC_BLOCK_H_

#include <cstdint>
#include <string_view>

#include "convert/catalogue/catalogue.h"
#include "convert/ttp/line_reader.h"

namespace convert {

// Builds one category from the METRIC block whose header line is
// `headerLine` (already read and trimmed), reading `file` up to and
// including the line that ends the block ("<END>", or the end of the file).
// Appends the category to the catalogue and returns it. On return
// *lastLine holds the line that ended the block as the reader handed it out
// and trimmed (at the end of the file: the last line read, or `headerLine`
// when the block had no line). When `linesEnded` is not null, it is raised
// by the number of line ends (LF) among the pieces read, so that a caller
// that numbers the file's lines keeps counting past the block.
TtpCategory& ReadMetricBlock(TtpCatalogue& catalogue, LineReader& file,
                             std::string_view headerLine,
                             std::string_view* lastLine,
                             std::int64_t* linesEnded = nullptr);

}  // namespace convert

#endif  // VELM_CONVERT_TTP_METRIC_BLOCK_H_
