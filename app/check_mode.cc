/*
 * Runs one day's archive through convert::CheckDay and turns the findings into a plain-text report
 * on standard output. RunCheckMode finds the folder, builds a conversion request, lets CheckDay
 * read the day, and hands the result to FormatCheckReport together with the paths and settings.
 * The Add... functions append their sections to one growing string, in the order FormatCheckReport
 * calls them; they read the DayCheck and do no input or output of their own. The text is written
 * in a single call at the end, after the failure message, if there is one, has been joined to it.
 */
#include "app/check_mode.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/archive_discovery.h"
#include "app/result_messages.h"
#include "convert/day_files.h"
#include "platform/platform.h"

namespace app {
namespace {

using convert::DayCheck;
using convert::FilePlace;
using convert::RowFault;
using convert::SampleJump;
using convert::Timestamp;

// Entries of a list shown without -verb.
constexpr std::size_t kListedWithoutVerb = 10;
// Width of a label column, and of a count.
constexpr int kLabelWidth = 22;
// A minimum, not a limit: Padded(12) gives seven spaces and "12", while a count of ten digits or
// more is printed whole and pushes the text after it to the right.
constexpr int kCountWidth = 9;
// Lines are wrapped before this many characters.
constexpr std::size_t kLineLimit = 99;

// The parts one after another. Built by appending rather than with
// operator+ on a literal and a temporary, which GCC 12 takes for an
// overlapping copy once inlined (a false -Wrestrict).
std::string Join(std::initializer_list<std::string_view> parts) {
  // The parts are copied here, so a caller may pass views of temporaries such as
  // std::to_string(n): those live until the end of the full expression that calls Join.
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// "  <label padded><text>\n"
void AddField(std::string& out, std::string_view label, std::string_view text) {
  std::string line = "  ";
  line += label;
  // Values start at column 24, two spaces of indent plus the label column. "interval" makes a line
  // of 10 characters, so 14 spaces follow it.
  if (line.size() < static_cast<std::size_t>(kLabelWidth) + 2) {
    line.append(static_cast<std::size_t>(kLabelWidth) + 2 - line.size(), ' ');
  } else {
    // A label of 22 characters or more still gets one space, so it never runs into its value. "
    // counter below previous" is 24 characters long, which puts its count at column 27 instead of
    // 24.
    line += ' ';
  }
  line += text;
  out += line;
  out += '\n';
}

// Right-aligns the count by putting spaces in front, so that counts below one another line up by
// their last digit.
std::string Padded(std::int64_t count) {
  std::string text = std::to_string(count);
  if (text.size() < static_cast<std::size_t>(kCountWidth)) {
    text.insert(0, static_cast<std::size_t>(kCountWidth) - text.size(), ' ');
  }
  return text;
}

// A count in its column, then what it counts.
void AddCount(std::string& out, std::string_view label, std::int64_t count,
              std::string_view after = {}) {
  std::string text = Padded(count);
  if (!after.empty()) {
    text += "  ";
    text += after;
  }
  AddField(out, label, text);
}

// The name of file `index` of the day, as it lies in the day's folder.
std::string FileLeaf(std::string_view date, std::int32_t index) {
  // The index is written without leading zeros: index 7 gives the date followed by "_7.ttp". The
  // report's text relies on this form; the paths that are opened come from convert::TtpFileName.
  std::string name(date);
  name += '_';
  name += std::to_string(index);
  name += ".ttp";
  return name;
}

// A negative file index means that there is no place to name, and gives "-". Otherwise the result
// reads as file name, colon, line number.
std::string PlaceText(std::string_view date, const FilePlace& place) {
  if (place.file < 0) return "-";
  return FileLeaf(date, place.file) + ":" + std::to_string(place.line);
}

// The time of a sample; its date too when it is not the requested day.
std::string TimeText(const Timestamp& time, const convert::RequestedDate& day) {
  // Large enough for the longer form even with damaged values: six ints of at most 11 characters,
  // five separators and the NUL make 72.
  char text[96];
  if (time.year == day.year && time.month == day.month && time.day == day.day) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute,
                  time.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second);
  }
  return text;
}

// Words joined by ", " into lines of at most kLineLimit characters, each
// line after the first indented by `indent` spaces; the first line starts
// at column `column`.
std::string Wrapped(const std::vector<std::string>& words, std::size_t column,
                    std::size_t indent) {
  std::string text;
  std::size_t at = column;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The comma is part of the piece, so it is counted against the limit and stays at the end of
    // its line when the next word wraps.
    const std::string piece = words[i] + (i + 1 < words.size() ? "," : "");
    if (i > 0) {
      // The 1 is the space before the piece. At column 90 a piece of 8 characters ends at 99 and
      // stays; one of 9 goes to the next line. A word is never split, so one that is wider than
      // the line by itself runs past the limit.
      if (at + 1 + piece.size() > kLineLimit) {
        text += '\n';
        text.append(indent, ' ');
        at = indent;
      } else {
        text += ' ';
        ++at;
      }
    }
    text += piece;
    at += piece.size();
  }
  return text;
}

// Indices as ranges: "600-659", "1000".
std::vector<std::string> Ranges(const std::vector<std::int32_t>& indices) {
  // Needs the indices in ascending order without duplicates, as AddFiles collects them; otherwise
  // neighbours would not merge. For 3, 4, 5, 9 the inner loop carries j from 3 to 5, giving "3-5",
  // and the next round gives "9".
  std::vector<std::string> ranges;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t j = i;
    while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
    std::string range = std::to_string(indices[i]);
    if (j > i) range += Join({"-", std::to_string(indices[j])});
    ranges.push_back(std::move(range));
    i = j + 1;
  }
  return ranges;
}

// `items` cut to the entries shown, with a last word saying how many more.
std::vector<std::string> Shown(std::vector<std::string> items, bool verbose) {
  // Exactly 10 entries are shown whole. Of 12, the first 10 stay and "and 2 more (-verb lists
  // all)" becomes the eleventh. `items` is taken by value, so the caller's list keeps its full
  // length.
  if (verbose || items.size() <= kListedWithoutVerb) return items;
  const std::size_t more = items.size() - kListedWithoutVerb;
  items.resize(kListedWithoutVerb);
  items.push_back(Join({"and ", std::to_string(more), " more (-verb lists all)"}));
  return items;
}

// Ranges are cut after they are formed, so the limit of 10 counts ranges, not single indices.
// Wrapped lines align under the first entry as long as the label has fewer than 22 characters,
// because the same column serves as start and as indent.
void AddList(std::string& out, std::string_view label,
             const std::vector<std::string>& items, bool verbose) {
  if (items.empty()) {
    AddField(out, label, "none");
    return;
  }
  const std::size_t column = static_cast<std::size_t>(kLabelWidth) + 2;
  AddField(out, label, Wrapped(Shown(items, verbose), column, column));
}

// `limit` must be at least 3, since limit - 3 is unsigned and would wrap around. With a limit of
// 40, a text of 45 bytes becomes its first 37 and "...", again 40 in all.
std::string Shortened(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit - 3)) + "...";
}

// With foundBy 0 the folder shown is the whole EMCDataDirectory setting, commas included, because
// RunCheckMode falls back to it. The "day's files in" line is then built on that same text.
void AddArchive(std::string& out, const CheckReportInput& input) {
  const CheckValues& values = input.values;
  out += "Archive\n";
  if (input.foundBy > 0) {
    AddField(out, "folder", input.archiveDirectory);
    AddField(out, "found by", Join({"probe ", std::to_string(input.foundBy), " of 3: ",
                                    input.probePath}));
  } else {
    AddField(out, "folder", input.archiveDirectory);
    AddField(out, "found by",
             "none: no host folder under the first folder of EMCDataDirectory");
  }
  // Spelled with backslashes on every system: this path is only printed, never opened.
  std::string dayFolder(input.archiveDirectory);
  dayFolder += '\\';
  dayFolder += values.host;
  dayFolder += "\\interval";
  AddField(out, "day's files in", dayFolder);
  AddField(out, "DataDirectory",
           values.dataDirectory.empty() ? "(empty: no interval CPC file)"
                                        : values.dataDirectory);
  AddField(out, "EMCDataDirectory",
           values.emcDataDirectory.empty() ? "(empty)" : values.emcDataDirectory);
}

void AddFiles(std::string& out, const CheckReportInput& input,
              const DayCheck& check) {
  const bool verbose = input.values.verbose;
  // The position in check.files is the file's index in the day. Names present are the sum of the
  // files read, the unreadable ones and those not reached; missing ones are in none of these.
  std::vector<std::int32_t> missing, unreadable, notReached;
  std::int64_t present = 0;
  std::int64_t read = 0;
  for (std::size_t i = 0; i < check.files.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    switch (check.files[i]) {
      case convert::DayFileState::kMissing:
        missing.push_back(index);
        break;
      case convert::DayFileState::kRead:
        ++present;
        ++read;
        break;
      case convert::DayFileState::kUnreadable:
        ++present;
        unreadable.push_back(index);
        break;
      case convert::DayFileState::kNotReached:
        ++present;
        notReached.push_back(index);
        break;
    }
  }
  out += "\nFiles\n";
  AddCount(out, "names present", present,
           Join({"of ", std::to_string(convert::kTtpFilesPerDay)}));
  AddCount(out, "files read", read);
  AddList(out, "missing indices", Ranges(missing), verbose);
  std::vector<std::string> names;
  for (const std::int32_t index : unreadable) {
    names.push_back(FileLeaf(input.values.date, index));
  }
  AddList(out, "not readable", names, verbose);
  // Left out when empty, unlike the lists above, which then say "none".
  if (!notReached.empty()) {
    AddList(out, "not reached", Ranges(notReached), verbose);
  }
  std::vector<std::string> cut;
  for (const convert::CutOffSection& section : check.cutOff) {
    cut.push_back(PlaceText(input.values.date, section.opened) + " " +
                  Shortened(section.section, 40));
  }
  // One per line: each names a file, a line and a section.
  out += "  ends inside a section";
  if (cut.empty()) {
    // 23 is the length of the text just appended: two spaces and the 21 characters of the label.
    // One space is added, so that "none" starts at column 24 like the other values. A change of
    // that label needs a change of this number.
    out.append(static_cast<std::size_t>(kLabelWidth) + 2 - 23, ' ');
    out += "none\n";
  } else {
    out += '\n';
    for (const std::string& entry : Shown(cut, verbose)) {
      out += "    " + entry + "\n";
    }
  }
}

// Both ends are given as time and place, for example "10:00:00 -> 10:20:00 (1200 s)" followed by
// the two file names with their lines. A date appears with an end that lies outside the requested
// day.
std::string JumpText(const SampleJump& jump, std::string_view date,
                     const convert::RequestedDate& day) {
  return TimeText(jump.from.time, day) + " -> " + TimeText(jump.to.time, day) +
         " (" + std::to_string(jump.seconds) + " s)  " +
         PlaceText(date, jump.from.place) + " -> " + PlaceText(date, jump.to.place);
}

// `count` is the total found and may be larger than the number of jumps held in the list. With
// -verb, 100 jumps held out of 150 counted are all listed, and the last line reads "and 50 more".
void AddJumps(std::string& out, std::string_view label,
              const std::vector<SampleJump>& jumps, std::int64_t count,
              const CheckReportInput& input, const convert::RequestedDate& day) {
  AddCount(out, label, count);
  std::vector<std::string> lines;
  for (const SampleJump& jump : jumps) {
    lines.push_back(JumpText(jump, input.values.date, day) +
                    (jump.acrossFiles ? "  next file" : ""));
  }
  std::vector<std::string> shown = Shown(lines, input.values.verbose);
  if (shown.size() == lines.size() && static_cast<std::int64_t>(lines.size()) < count) {
    shown.push_back(Join(
        {"and ", std::to_string(count - static_cast<std::int64_t>(lines.size())), " more"}));
  }
  for (const std::string& line : shown) out += "    " + line + "\n";
}

void AddTally(std::string& out, std::string_view label,
              const convert::Tally& tally, std::string_view date) {
  // A tally of zero has no first place worth naming; the empty text makes AddCount print the
  // number alone.
  AddCount(out, label, tally.count,
           tally.count == 0 ? "" : Join({"first at ", PlaceText(date, tally.first)}));
}

void AddTime(std::string& out, const CheckReportInput& input,
             const DayCheck& check, const convert::RequestedDate& day) {
  const std::string_view date = input.values.date;
  out += "\nTime\n";
  AddCount(out, "samples", check.samples);
  // The first and last sample are read from `check` only when there is at least one sample; an
  // empty day shows just the count 0.
  if (check.samples > 0) {
    AddField(out, "first sample", TimeText(check.firstSample.time, day) + "  at " +
                                      PlaceText(date, check.firstSample.place));
    AddField(out, "last sample", TimeText(check.lastSample.time, day) + "  at " +
                                     PlaceText(date, check.lastSample.place));
  }
  // Three cases: an interval was read; no file was read at all (firstFile is negative); or files
  // were read but none gave an interval, and then the effect on the rates is told as well.
  AddField(out, "interval",
           check.intervalRead ? std::to_string(check.firstInterval) + " s"
           : check.firstFile < 0 ? "none read"
                                 : "none read: every rate reads as 0");
  AddJumps(out, "gaps", check.gaps, check.gapCount, input, day);
  AddJumps(out, "steps back, repeats", check.stepsBack, check.stepBackCount,
           input, day);
  std::vector<std::string> others;
  for (const auto& [file, seconds] : check.otherIntervals) {
    others.push_back(FileLeaf(date, file) + " " + std::to_string(seconds) + " s");
  }
  AddList(out, "other intervals", others, input.values.verbose);
  if (check.unreadableTimestamps.count > 0) {
    AddTally(out, "unreadable timestamps", check.unreadableTimestamps, date);
  }
  // Shown only beside an interval that was read. Without one, the "interval" line above already
  // says what becomes of the rates.
  if (check.intervalRead && check.noInterval.count > 0) {
    AddTally(out, "intervals of 0 s", check.noInterval, date);
  }
}

void AddHeader(std::string& out, const CheckReportInput& input,
               const DayCheck& check) {
  const convert::HeaderFacts& facts = check.facts;
  out += "\nHeader";
  if (check.firstFile >= 0) {
    out += Join({" (first file ", FileLeaf(input.values.date, check.firstFile), ")"});
  }
  out += "\n";
  std::string serial = facts.systemSerial.empty() ? "(none)" : facts.systemSerial;
  // The mismatch is tested before the system kind, so that a serial that stopped the check is
  // never reported as matching. When no branch applies, the serial stands without a remark.
  if (check.result == convert::kIdMismatch) {
    serial += Join({"  differs from -host ", input.values.host, ": a conversion stops at ",
                    PlaceText(input.values.date, check.stoppedAt)});
  } else if (check.symmetrix) {
    serial += "  matches -host";
  } else if (check.clariion) {
    serial += "  (Clariion: not compared with -host)";
  }
  AddField(out, "serial", serial);
  AddField(out, "system type", facts.systemType.empty() ? "(none)" : facts.systemType);
  AddField(out, "version", std::to_string(facts.versionMajor) + "." +
                               std::to_string(facts.versionMinor));
  AddField(out, "model", facts.model.empty() ? "(none)" : facts.model);
}

// The order here is the order of the lines in the report; each tally is looked up through FaultOf,
// so it need not follow the enum. AddCategories prints only the kinds listed here, while its `any`
// looks at all of category.faults: a new kind needs a row, or it would be counted there without
// being named.
constexpr struct {
  RowFault fault;
  std::string_view label;
  std::string_view effect;
} kFaultTexts[] = {
    {RowFault::kNoKey, "no key", "rows passed over"},
    {RowFault::kFirstValueUnreadable, "first value unreadable", "rows passed over"},
    {RowFault::kFieldsMissing, "fields missing", "rows, missing fields read 0"},
    {RowFault::kNotANumber, "field not a number", "fields read as 0"},
    {RowFault::kCounterBack, "counter below previous", "fields, rate read as 0"},
};

void AddCategories(std::string& out, const CheckReportInput& input,
                   const DayCheck& check) {
  const std::string_view date = input.values.date;
  out += Join({"\nCategories (", std::to_string(check.categories.size()), ")\n"});
  for (const convert::CategoryCheck& category : check.categories) {
    bool any = false;
    for (const convert::Tally& tally : category.faults) any = any || tally.count != 0;
    out += Join({"  ", Shortened(category.name, 40), ": ",
                 std::to_string(category.metrics), " metrics (",
                 std::to_string(category.counters), " counters, ",
                 std::to_string(category.derived), " derived, ",
                 std::to_string(category.passedOver), " float or string, not read)\n"});
    // The two spaces at the start of these labels set them under the category's name. They count
    // towards the label column, leaving 20 characters before it is full.
    AddCount(out, "  instances", category.instances,
             std::to_string(category.joinedLater) + " joined after the first file, " +
                 std::to_string(category.stoppedEarly) + " stopped before the last");
    AddCount(out, "  rows", category.rows,
             Join({"in ", std::to_string(category.blocks), " blocks",
                   any ? "" : "; none passed over or read as 0"}));
    if (category.idleRows > 0) {
      AddCount(out, "  idle rows", category.idleRows, "first value 0: passed over");
    }
    for (const auto& text : kFaultTexts) {
      const convert::Tally& tally = category.FaultOf(text.fault);
      if (tally.count == 0) continue;
      AddCount(out, std::string("  ") + std::string(text.label), tally.count,
               std::string(text.effect) + ", first at " + PlaceText(date, tally.first));
    }
  }
  for (const convert::UnknownCategory& unknown : check.unknownCategories) {
    AddCount(out, "unknown category", unknown.blocks.count,
             Join({"blocks of '", Shortened(unknown.name, 30), "' passed over, first at ",
                   PlaceText(date, unknown.blocks.first)}));
  }
}

void AddResult(std::string& out, const CheckReportInput& input,
               const DayCheck& check) {
  out += "\nResult\n";
  AddField(out, "interval CPC file",
           input.cpcFileName.empty() ? "none (DataDirectory is empty)"
                                     : input.cpcFileName);
  AddField(out, "summary file",
           input.values.summaryPath.empty() ? "none (no -perf)"
                                            : input.values.summaryPath);
  std::string verdict;
  // The result is tested before Clean(), so a day whose conversion would fail is never called
  // clean.
  if (check.result != convert::kConversionSucceeded) {
    verdict = "would fail (message below)";
  } else if (check.Clean()) {
    verdict = "would succeed; the day is clean";
  } else {
    verdict = "would succeed, with the faults above";
  }
  AddField(out, "conversion", verdict);
}

}  // namespace

std::string FormatCheckReport(const CheckReportInput& input,
                              const DayCheck& check) {
  std::string out = "velm_convert_ttp --check: host " +
                    std::string(input.values.host) + ", date " +
                    std::string(input.values.date) + "; no file is written\n\n";
  AddArchive(out, input);
  convert::RequestedDate day;
  // The later sections need both a split date, against which TimeText compares the samples, and
  // the list of file states. Without either, the report ends after the archive and a short result;
  // RunCheckMode then adds the message announced here.
  if (!convert::SplitRequestedDate(input.values.date, &day) || check.files.empty()) {
    out += "\nResult\n";
    AddField(out, "conversion", "would fail (message below)");
    return out;
  }
  AddFiles(out, input, check);
  AddTime(out, input, check, day);
  AddHeader(out, input, check);
  AddCategories(out, input, check);
  AddResult(out, input, check);
  return out;
}

int RunCheckMode(const CheckValues& values) {
  std::string archiveDirectory;
  int foundBy = 0;
  // The report names the probe that found the folder: no "checking" lines.
  const bool printProbes = false;
  if (!FindTtpArchiveDirectory(values.emcDataDirectory, &archiveDirectory,
                               values.host, printProbes, &foundBy)) {
    // The same fallback as ArchiveDirectoryOf uses for a conversion, so the check looks for the
    // day's files under the same path and ends with the same result.
    archiveDirectory = std::string(values.emcDataDirectory);
  }
  convert::ConversionRequest request;
  request.host = std::string(values.host);
  request.archiveDirectory = archiveDirectory;
  request.date = std::string(values.date);
  request.dataDirectory = std::string(values.dataDirectory);
  request.summaryPath = std::string(values.summaryPath);

  convert::ArchiveDayFiles files(request);
  // CheckDay asks the callback whether the file of an index exists. The callback holds `request`
  // by reference, which therefore has to stay alive and unchanged during the call.
  const convert::DayCheck check =
      convert::CheckDay(request, files, [&request](std::int32_t index) {
        return platform::EntryExists(convert::TtpFileName(request, index));
      });

  CheckReportInput input;
  input.values = values;
  input.archiveDirectory = archiveDirectory;
  input.foundBy = foundBy;
  std::string probePath;
  // Rebuilds the path that FindTtpArchiveDirectory probed. For probe 2 the archive directory
  // already ends in "\Symmetrix", so adding a backslash and the host gives that entry again.
  if (foundBy > 0) probePath = archiveDirectory + "\\" + std::string(values.host);
  // `input` keeps views of these local strings. Each is given its final text before its view is
  // taken and must outlive FormatCheckReport; changing one afterwards could leave its view
  // dangling.
  input.probePath = probePath;
  std::string cpcName;
  convert::RequestedDate day;
  // With a date that cannot be split the name stays empty. That does not show as a missing
  // DataDirectory, because FormatCheckReport returns before AddResult in that case.
  if (!values.dataDirectory.empty() && convert::SplitRequestedDate(values.date, &day)) {
    cpcName = convert::CpcFileName(request, day);
  }
  input.cpcFileName = cpcName;

  std::string report = FormatCheckReport(input, check);
  if (check.result == convert::kMemoryExhausted) {
    // The same text as PrintMemoryMessage in the front end; the two must be kept alike. It takes
    // at most 55 bytes with a 20-digit size and the NUL.
    char message[80];
    std::snprintf(message, sizeof message, "Valloc ERROR allocating memory (%zu)\n",
                  check.detail.failedAllocationSize);
    report += message;
  } else if (check.result != convert::kConversionSucceeded) {
    // Takes the same values in the same order as the front end passes after a failed conversion,
    // with the whole EMCDataDirectory setting rather than the folder found. The extra line feed
    // matches PrintMessageLine, which the memory message does not go through.
    report += FormatResultMessage(
        check.result, {values.summaryPath, values.date, values.emcDataDirectory,
                       values.host, check.detail.failedPath});
    report += "\n";
  }
  // Up to its first NUL, as fputs would write it.
  platform::WriteToStandardOutput(std::string_view(report.c_str()));
  // Depends on the result alone: a day with gaps or unreadable rows still gives 1 if its
  // conversion would succeed.
  return check.result == convert::kConversionSucceeded ? 1 : 0;
}

}  // namespace app
