// The frame of a conversion: the requested date, the names of the day's
// TTP files and of the interval CPC file, and where the day's files come
// from.
#ifndef VELM_CONVERT_DAY_FILES_H_
#define VELM_CONVERT_DAY_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/ttp/line_reader.h"
#include "convert/work/work_pool.h"
#include "platform/platform.h"
#include "platform/sync.h"

namespace convert {

// Number of TTP interval files a day can have: indices 0 to 1439.
inline constexpr int kTtpFilesPerDay = 1440;

// Month names of the interval CPC file name, indexed by month 1 to 12;
// index 0 holds none.
extern const char* const kMonthAbbreviations[13];

struct RequestedDate {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
};

// Splits a YYYYMMDD date: year from characters 1 to 4, month from 5 and 6,
// day from character 7 on, each read as atoi reads. Returns false, leaving
// *date untouched, when the text has fewer than eight characters or the
// month is not 1 to 12.
bool SplitRequestedDate(std::string_view text, RequestedDate* date);

// "<archive>\<host>\interval\<date>_<n>.ttp".
std::string TtpFileName(const ConversionRequest& request, int index);

// "<data dir>\tuvo_<host>_<YYYY><Mon><DD>_1.cpc" (month 1 to 12).
std::string CpcFileName(const ConversionRequest& request,
                        const RequestedDate& date);

// Where the passes find the day's TTP files: file `index` of the day, 0 to
// kTtpFilesPerDay - 1. Both passes ask for every index in order.
class DayFileSource {
 public:
  virtual ~DayFileSource() = default;
  // Opens file `index` of the day in `reader` (closed on entry). False when
  // the day has no such file that can be read: the passes go on with the
  // next one.
  virtual bool Open(int index, LineReader& reader) = 0;
  // Called after an Open with `reader`, with the index a pass opens next
  // in it (from NextCandidate): a source of files opens that one ahead
  // (LineReader::OpenAhead), so that its first block is read while the
  // current file is. By default nothing is opened ahead.
  virtual void OpenAhead(int index, LineReader& reader) {
    static_cast<void>(index);
    static_cast<void>(reader);
  }
  // The first index from `index` on (up to kTtpFilesPerDay, none) that may
  // have a file: the passes skip those before it. Each pass asks for index
  // 0 first, and then only for indices after the last answer, so a source
  // may look afresh at what it holds when asked for 0. By default every
  // index may have a file.
  virtual int NextCandidate(int index) { return index; }
  // Whether reading a file's next block as a task of the conversion's pool
  // while the current one is worked through saves time: it does when a block is read
  // from a file (the kernel's copy then runs on another processor), not
  // when the bytes are in memory already, where it only adds a handover
  // between threads for every block.
  virtual bool ReadingAheadPays() const { return true; }
  // Whether Open may be called on any thread, several at once (each with
  // a reader of its own): the second pass then opens each file in the task
  // that scans it, off the reading thread. By default it may not.
  virtual bool OpensOnAnyThread() const { return false; }
  // The pass is done with file `index`, open in `reader`: by default it is
  // closed (reader.Close()). After KeepFilesForNextPass, a source may keep
  // it open instead, for the next pass's Open of the same index.
  virtual void Finished(int index, LineReader& reader) {
    static_cast<void>(index);
    reader.Close();
  }
  // From now on the files the pass is done with may be kept open for the
  // next pass (see Finished), which reads every file again. By default
  // nothing is kept.
  virtual void KeepFilesForNextPass() {}
  // For a pass that opens the files one after another on the calling
  // thread, with OpenAhead: a source may open up to `depth` files beyond
  // the one opened ahead as tasks of `pool`, so that their openings run
  // while the files before them are read. With a null `pool` the source
  // stops: it waits for the openings under way and closes the files not
  // taken; this must be done before `pool` goes. By default nothing is
  // opened early.
  virtual void OpenFilesEarly(WorkPool* pool, std::size_t depth) {
    static_cast<void>(pool);
    static_cast<void>(depth);
  }
};

// For the life of a pass that reads the day's files one after another:
// `files` opens files early on `pool` as far as the platform finds it worth
// it (platform::FilesWorthOpeningEarly), and stops, however the pass ends,
// before this goes. Both must outlive it.
class EarlyOpenings {
 public:
  EarlyOpenings(DayFileSource& files, WorkPool& pool) : files_(files) {
    files_.OpenFilesEarly(&pool, platform::FilesWorthOpeningEarly());
  }
  ~EarlyOpenings() { files_.OpenFilesEarly(nullptr, 0); }
  EarlyOpenings(const EarlyOpenings&) = delete;
  EarlyOpenings& operator=(const EarlyOpenings&) = delete;

 private:
  DayFileSource& files_;
};

// The day's files in the archive: TtpFileName(request, index). `request`
// must outlive it.
//
// At the start of each pass the day's folder is listed once, and the
// indices whose names it does not hold (letter case aside, as Windows
// matches names) are passed over without an attempt to open them: most
// days have far fewer than 1440 files, and each failed open is a lookup of
// the whole path by the system. When the folder cannot be listed, or the
// date makes the names anything but plain names in that folder, every
// index is tried, as the names alone decide.
//
// Thread safety: the members are called by the pass's reading thread, but
// for Open of the second pass, which the pool's threads call at once, each
// with an index of its own (OpensOnAnyThread). The tasks that open files
// early touch only early_, earlyDone_ and earlyUnderWay_, under
// earlyMutex_.
class ArchiveDayFiles final : public DayFileSource {
 public:
  explicit ArchiveDayFiles(const ConversionRequest& request)
      : request_(request) {}
  // Takes the file kept for `index` when the path still names it (see
  // platform::RewindIfStillAt), else opens the path.
  bool Open(int index, LineReader& reader) override;
  // Takes the file opened early for `index` (see OpenFilesEarly) or opens
  // it ahead in `reader`, and opens the files after it early.
  void OpenAhead(int index, LineReader& reader) override;
  int NextCandidate(int index) override;
  // Opening builds a name from the request and opens it, or takes the file
  // kept for its index (one index is opened by one thread at a time):
  // nothing shared changes.
  bool OpensOnAnyThread() const override { return true; }
  // Keeps the file when the files are kept (KeepFilesForNextPass) and
  // fewer than the platform allows are kept; closes it otherwise.
  void Finished(int index, LineReader& reader) override;
  // Where the platform keeps files for rereading (platform::
  // FilesWorthKeepingOpen, on Windows): the day's files are then opened
  // and closed once, not once in each pass. The files kept are closed when
  // taken by Open and read, or when this source goes.
  void KeepFilesForNextPass() override;
  // The files after the one OpenAhead is given, up to `depth` of the
  // listed ones, are opened as tasks of `pool`; Open and OpenAhead take
  // such a file instead of opening the path (one that did not open is
  // tried once more there). Worth it where opening is slow (platform::
  // FilesWorthOpeningEarly: Windows).
  void OpenFilesEarly(WorkPool* pool, std::size_t depth) override;

 private:
  // An opening of file `index` as a task, unless one was made or the
  // index has no file listed; reading thread.
  void OpenEarly(int index);
  // Whether file `index` was opened early and not yet taken; if so, waits
  // for its opening and stores the file in *file (null when it did not
  // open). Reading thread.
  bool TakeEarly(int index, platform::FilePtr* file);
  // Lists the day's folder into listed_; false when every index is to be
  // tried instead.
  bool ListDayFolder();

  const ConversionRequest& request_;
  // Per index: nonzero when the folder held its name at the last listing;
  // empty when the folder could not be listed.
  std::vector<std::uint8_t> listed_;
  // Per index, the file a pass was done with, kept open for the next (null
  // when none); empty when files are not kept. Set by the reading thread
  // between passes, and each entry taken by the one thread that opens its
  // index.
  std::vector<platform::FilePtr> kept_;
  std::size_t keptCount_ = 0;  // reading thread: files kept by Finished
  std::size_t mostKept_ = 0;   // at most (platform::FilesWorthKeepingOpen)

  // Opening early (OpenFilesEarly). The reading thread sets pool_ and
  // earlyDepth_, marks an index in earlyAsked_ when it queues its opening
  // and clears the mark when it takes the file, and earlyNext_ is the
  // first index not yet asked for. The tasks store each file in early_
  // and set earlyDone_, under earlyMutex_, which also guards
  // earlyUnderWay_ (tasks queued or running).
  WorkPool* pool_ = nullptr;
  std::size_t earlyDepth_ = 0;
  std::vector<std::uint8_t> earlyAsked_;
  int earlyNext_ = 0;
  platform::Mutex earlyMutex_;
  std::vector<platform::FilePtr> early_;
  std::vector<std::uint8_t> earlyDone_;
  int earlyUnderWay_ = 0;
};

}  // namespace convert

#endif  // VELM_CONVERT_DAY_FILES_H_
