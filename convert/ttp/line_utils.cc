/*
 * Discards the rest of a section; a failed read shows only in the reader's failed().
 */
#include "convert/ttp/line_utils.h"

namespace convert {

void SkipToEnd(LineReader& file) {
  std::string_view line;
  while (file.ReadLine(&line)) {
    // The cheap flag comes first, sparing other lines the search.
    if (file.LastPieceMayHoldAngle() && line.find("<END>") != std::string_view::npos) {
      return;
    }
  }
}

}  // namespace convert
