// Fuzz target: the line reader (LineReader) on arbitrary bytes, taken in
// blocks of arbitrary size, against a plain model of the line rule: the
// bytes are read as a text-mode stream reads them (a CR LF pair is one LF,
// a lone CR stays, a 0x1A byte ends the file), cut into pieces of at most
// 4095 characters that end at an LF, and each piece ends for the program
// at its first NUL byte.
//
// Input layout:
//   byte 0      bits 0-2 all set: read ahead on the reader's thread, else
//               on demand (a thread costs about ten times a whole reading
//               of a short input under the sanitizers, so one input in
//               eight starts one); bits 3-7 with byte 1: the block size,
//               1 to 8192, but at least a 64th of the file (each block
//               moves up to a piece's worth of unread bytes, so blocks much
//               smaller than that make an input's cost grow with its square
//               and add nothing the shorter inputs do not try)
//   bytes 2..   the file's bytes
//
// Checked besides the pieces: a piece holding '<' is never reported free
// of one; the end of the file leaves the last piece readable; a second
// reading of the same bytes through the same reader gives the same pieces
// (and every input is read by the reader that read the one before).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ttp/line_reader.h"
#include "convert/work/work_pool.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::Fail;

std::vector<std::string> ModelPieces(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::size_t length = (lf == std::string::npos ? text.size() : lf + 1) - at;
    if (length > convert::kMaxLinePiece) length = convert::kMaxLinePiece;
    const std::string_view piece = std::string_view(text).substr(at, length);
    pieces.emplace_back(fuzz_support::UpToNul(piece));
    at += length;
  }
  return pieces;
}

void ReadAndCompare(convert::LineReader& reader, std::string_view bytes,
                    std::size_t blockSize, const std::vector<std::string>& expected,
                    const std::string& what) {
  reader.OpenMemory(bytes, blockSize);
  std::string_view line;
  std::size_t count = 0;
  while (reader.ReadLine(&line)) {
    const std::string where = what + ", piece " + std::to_string(count);
    if (count >= expected.size()) Fail(where + ": more pieces than the model");
    fuzz_support::ExpectSame(line, expected[count], where);
    if (line.find('<') != std::string_view::npos && !reader.LastPieceMayHoldAngle()) {
      Fail(where + ": a piece with '<' reported without one");
    }
    ++count;
  }
  if (count != expected.size()) {
    Fail(what + ": " + std::to_string(count) + " pieces, the model " +
         std::to_string(expected.size()));
  }
  if (count != 0) {
    fuzz_support::ExpectSame(line, expected.back(), what + ", the last piece after the end");
  }
  if (reader.ReadLine(&line)) Fail(what + ": a piece after the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputBytes input(data, size);
  const std::uint8_t control = input.Byte();
  const bool ahead = (control & 7) == 7;
  const std::size_t chosenSize =
      (static_cast<std::size_t>(control >> 3) | (std::size_t{input.Byte()} << 5)) + 1;
  const std::string_view bytes = input.Rest();
  const std::size_t blockSize = std::max(chosenSize, bytes.size() / 64);

  const std::vector<std::string> expected = ModelPieces(bytes);
  // One reader per mode for the whole run, as the program keeps one for a
  // whole pass: it must not carry anything over from an earlier input.
  static convert::LineReader onDemand;
  static convert::WorkPool pool(1);
  static convert::LineReader readAhead;
  readAhead.SetReadAhead(&pool);
  convert::LineReader& reader = ahead ? readAhead : onDemand;
  const std::string what = std::string(ahead ? "read ahead" : "on demand") +
                           ", blocks of " + std::to_string(blockSize);
  ReadAndCompare(reader, bytes, blockSize, expected, what);
  if (!ahead) ReadAndCompare(reader, bytes, blockSize, expected, what + ", again");
  reader.Close();
  return 0;
}
