// The file half of the platform layer, as both platforms must answer it.
// Paths are spelled as the program spells them, with backslashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#endif
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Each test gets its own fixture object, so what one test adds, such as out.cpc, is not there for
// the next. The tree is written with forward slashes but looked up through At, so the lookups also
// exercise the handling of backslashes.
class PlatformFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.Join("archive/HOST1/interval/20120222_0.ttp"), "x");
    // A text-mode stream on Windows would turn the CR LF into LF and stop at 0x1A, so these bytes
    // show up any translation. The literal is split because "\x1ac" would read the c as a further
    // hex digit.
    WriteFileBytes(dir_.Join("archive/plainfile"), "a\r\nb\n\x1a" "c");
  }
  // `relative` with backslashes, below the temporary folder.
  std::string At(const std::string& relative) const {
    return dir_.path() + "\\" + relative;
  }
  TempDir dir_;
};

TEST_F(PlatformFilesTest, EntryExistsAnswersForExactlyTheNamedEntry) {
  // POSIX stat accepts a folder's name with a slash at its end, so the false for HOST1 with either
  // trailing separator takes more than a plain stat.
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {At("archive"), true},
      {At("archive\\HOST1"), true},
      {At("archive\\HOST1\\interval\\20120222_0.ttp"), true},
      {At("archive\\plainfile"), true},  // a file counts like a folder
      {At("archive\\HOST2"), false},
      {At("archive\\HOST1\\missing\\x"), false},
      {At("archive\\HOST1\\"), false},  // a trailing separator names no entry
      {At("archive\\plainfile\\"), false},
      {At("archive\\HOST1/"), false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryExists(c.path), c.exists) << c.path;
  }
}

TEST_F(PlatformFilesTest, ListFolderNamesEachEntryOnce) {
  WriteFileBytes(dir_.Join("archive/HOST1/interval/20120222_5.TTP"), "y");
  WriteFileBytes(dir_.Join("archive/HOST1/interval/sub/inner"), "z");
  // The old element shows that the listing replaces the vector's content instead of adding to it.
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(ListFolder(At("archive\\HOST1\\interval"), &names));
  // The order of the listing is left open, so the names are sorted before the comparison. Being
  // exact, it also rules out "." and ".." and the file inside sub.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"20120222_0.ttp", "20120222_5.TTP", "sub"}));
  // What cannot be listed leaves no names behind.
  for (const std::string& path :
       {At("archive\\HOST2"), At("archive\\plainfile"), At("archive\\HOST*"),
        std::string()}) {
    names = {"stale"};
    EXPECT_FALSE(ListFolder(path, &names)) << path;
    EXPECT_TRUE(names.empty()) << path;
  }
}

TEST_F(PlatformFilesTest, OpenForReadingGivesTheBytesUntranslated) {
  FilePtr file = OpenForReading(At("archive\\plainfile"));
  ASSERT_TRUE(file);
  // Larger than the 7 bytes stored, so one read takes them all and would also show extra ones.
  char buffer[32];
  const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
  EXPECT_EQ(std::string(buffer, count), "a\r\nb\n\x1a" "c");
}

// A file read at places gives each place's bytes, read in any order and
// by several threads at once, and a seek still puts the stream where it is
// asked to be; a read that meets the end is short, one past it reads
// nothing, and neither is a failure.
TEST_F(PlatformFilesTest, ReadAtGivesEachPlacesBytesFromAnyThread) {
  std::string bytes;
  for (int i = 0; bytes.size() < (std::size_t{3} << 20); ++i) bytes += std::to_string(i) + ",";
  const std::string path = At("archive\\HOST1\\interval\\20120222_1.ttp");
  WriteFileBytes(NativePath(path), bytes);
  FilePtr file = OpenForReading(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(CanReadAt(file.get()));
  // Each thread reads every fourth piece, from the last one back.
  constexpr std::size_t kPiece = 100003;
  const std::size_t pieces = (bytes.size() + kPiece - 1) / kPiece;
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::string buffer(kPiece, '\0');
      for (std::size_t k = pieces; k-- > 0;) {
        if (k % 4 != t) continue;
        bool failed = false;
        const std::size_t got = ReadAt(file.get(), k * kPiece, buffer.data(), kPiece, &failed);
        if (failed || buffer.substr(0, got) != bytes.substr(k * kPiece, kPiece)) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  char start[8];
  ASSERT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
  ASSERT_EQ(std::fread(start, 1, sizeof start, file.get()), sizeof start);
  EXPECT_EQ(std::string(start, sizeof start), bytes.substr(0, sizeof start));

  char end[100];
  bool failed = false;
  EXPECT_EQ(ReadAt(file.get(), bytes.size() - 10, end, sizeof end, &failed), 10u);
  EXPECT_EQ(std::string(end, 10), bytes.substr(bytes.size() - 10));
  EXPECT_EQ(ReadAt(file.get(), bytes.size() + 5, end, sizeof end, &failed), 0u);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(CanReadAt(nullptr));
}

#if !defined(_WIN32)
// A read that the system fails is told apart from the end (the memory of
// this process read at a place nothing is mapped at fails with EIO).
TEST(PlatformReadAtTest, AFailedReadIsToldApartFromTheEnd) {
  FilePtr file(std::fopen("/proc/self/mem", "rb"));
  if (!file) GTEST_SKIP() << "no /proc/self/mem here";
  ASSERT_TRUE(CanReadAt(file.get()));
  char buffer[16];
  bool failed = false;
  EXPECT_EQ(ReadAt(file.get(), 0, buffer, sizeof buffer, &failed), 0u);
  EXPECT_TRUE(failed);
}
#endif

TEST_F(PlatformFilesTest, OpenForReadingRefusesFoldersAndMissingFiles) {
  for (const std::string& path :
       {At("archive"), At("archive\\HOST1\\interval"), At("archive\\none.ttp"),
        std::string()}) {
    // On Linux, fopen in read mode succeeds on a folder, so the refusal can't be left to it.
    EXPECT_FALSE(OpenForReading(path)) << path;
  }
}

// A file read once and kept open is put back at its start while its path
// still names it, rewritten or not; once the path names another file or
// none, it is not.
TEST_F(PlatformFilesTest, RewindIfStillAtTellsWhetherThePathStillNamesTheFile) {
  const std::string path = At("archive\\HOST1\\interval\\20120222_0.ttp");
  WriteFileBytes(NativePath(path), "first bytes");
  FilePtr file = OpenForReading(path);
  ASSERT_TRUE(file);
  char buffer[32];
  ASSERT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 11u);
  ASSERT_TRUE(std::feof(file.get()));
  ASSERT_TRUE(RewindIfStillAt(file.get(), path));
  EXPECT_FALSE(std::feof(file.get()));
  const std::size_t again = std::fread(buffer, 1, sizeof buffer, file.get());
  EXPECT_EQ(std::string(buffer, again), "first bytes");

  EXPECT_FALSE(RewindIfStillAt(file.get(), At("archive\\plainfile")));
  EXPECT_FALSE(RewindIfStillAt(file.get(), At("archive\\none.ttp")));
  EXPECT_FALSE(RewindIfStillAt(file.get(), At("archive")));
  EXPECT_FALSE(RewindIfStillAt(nullptr, path));
  file.reset();

  // Rewritten in place: still the file, read again as it now is.
  file = OpenForReading(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 11u);
  WriteFileBytes(NativePath(path), "other, longer bytes");
  ASSERT_TRUE(RewindIfStillAt(file.get(), path));
  const std::size_t rewritten = std::fread(buffer, 1, sizeof buffer, file.get());
  EXPECT_EQ(std::string(buffer, rewritten), "other, longer bytes");
#ifndef _WIN32
  // Taken away, or replaced by a new file: no longer the file.
  // (Windows lets no one take away a file that is open for reading here.)
  std::filesystem::remove(NativePath(path));
  EXPECT_FALSE(RewindIfStillAt(file.get(), path));
  WriteFileBytes(NativePath(path), "other, longer bytes");  // same bytes, new file
  EXPECT_FALSE(RewindIfStillAt(file.get(), path));
#endif
}

// Keeping files open between the passes is Windows', and bounded by what
// its runtime allows.
TEST(PlatformKeptFilesTest, OnlyWindowsKeepsFilesForASecondReading) {
#ifdef _WIN32
  EXPECT_GE(FilesWorthKeepingOpen(), 1u);
#else
  EXPECT_EQ(FilesWorthKeepingOpen(), 0u);
#endif
}

TEST_F(PlatformFilesTest, CreateForWritingStoresBytesUntranslated) {
  const std::string path = At("archive\\out.cpc");
  FilePtr file = CreateForWriting(path);
  ASSERT_TRUE(file);
  const std::string bytes = "one\ntwo\r\n\x1a" "end";
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()),
            bytes.size());
  // fwrite may only have filled the stream's buffer; the bytes are sure to be readable by name
  // only after the close.
  EXPECT_TRUE(CloseFile(std::move(file)));
  EXPECT_EQ(ReadFileBytes(NativePath(path)), bytes);

  // Created again: the old content is gone.
  file = CreateForWriting(path);
  ASSERT_TRUE(file);
  EXPECT_TRUE(CloseFile(std::move(file)));
  // Nothing was written the second time, so the creation alone must have emptied the file.
  EXPECT_EQ(ReadFileBytes(NativePath(path)), "");
}

// `size` bytes that differ along the piece, so that a piece written from
// the wrong place does not pass for the right one.
std::string VariedBytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('0' + (i * 7 + static_cast<std::size_t>(seed)) % 75);
  }
  return bytes;
}

// Pieces of every size, empty ones among them, and more of them than one
// call into the system takes, after bytes the stream still holds: the file
// holds them all in order, whatever scratch the platform packs them in.
TEST_F(PlatformFilesTest, WriteGatheredKeepsThePiecesInOrder) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    const std::size_t size = i % 7 == 0 ? 0 : static_cast<std::size_t>(i * 37 % 5000);
    texts.push_back(VariedBytes(size, i));
  }
  texts.emplace_back(std::size_t{3} << 20, '\n');
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string expected = "held\r\n";
  for (const std::string& text : texts) expected += text;
  for (const std::size_t scratchSize : {std::size_t{0}, std::size_t{1}, std::size_t{4999},
                                        std::size_t{256} << 10}) {
    SCOPED_TRACE(scratchSize);
    const std::string path = At("archive\\gathered.cpc");
    FilePtr file = CreateForWriting(path);
    ASSERT_TRUE(file);
    std::fputs("held\r\n", file.get());
    std::vector<char> scratch(scratchSize, '#');
    EXPECT_TRUE(WriteGathered(file.get(), pieces, scratch));
    EXPECT_TRUE(CloseFile(std::move(file)));
    const std::string written = ReadFileBytes(NativePath(path));
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
}

#if !defined(_WIN32)
// A write the system takes only in part (here: up to the file-size limit,
// which falls inside a piece) goes on from the first byte not taken, and
// the failure after it is reported: the file holds exactly the bytes up to
// the limit. In a child process, so that the limit does not reach the
// test runner.
TEST_F(PlatformFilesTest, WriteGatheredGoesOnAfterAPartialWriteAndReportsTheFailure) {
  const std::string path = At("archive\\limited.cpc");
  auto write_with_limit = [&path] {
    std::signal(SIGXFSZ, SIG_IGN);
    constexpr rlim_t kLimit = 100003;
    std::vector<std::string> texts;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
      texts.push_back(VariedBytes(1000 + i, i));
      expected += texts.back();
    }
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    FilePtr file = CreateForWriting(path);
    if (!file) _exit(2);
    struct rlimit limit = {kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    std::vector<char> scratch(4096);
    if (WriteGathered(file.get(), pieces, scratch)) _exit(4);
    CloseFile(std::move(file));
    _exit(ReadFileBytes(NativePath(path)) == expected.substr(0, kLimit) ? 0 : 5);
  };
  EXPECT_EXIT(write_with_limit(), ::testing::ExitedWithCode(0), "");
}
#endif  // file-size limits are a POSIX facility

#if !defined(_WIN32)
// Blocks in use by the file at `path`, in bytes, and its size.
struct FileSpace {
  off_t allocated = -1;
  off_t size = -1;
};
FileSpace SpaceOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<off_t>(info.st_blocks) * 512, info.st_size};
}

// The space reserved ahead of a gathered write's file is there while the
// file is written (where the file system reserves space at all) and given
// back when it is closed; the bytes are exactly those written.
TEST_F(PlatformFilesTest, WriteGatheredReservesSpaceAheadAndCloseGivesItBack) {
  const std::string path = At("archive\\reserved.cpc");
  // Whether this file system reserves space beyond a file's end at all.
  bool reserves = false;
  {
    const std::string probe = NativePath(At("archive\\probe"));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
#if defined(FALLOC_FL_KEEP_SIZE)
    reserves = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 4 << 20) == 0;
#endif
    ::close(fd);
  }
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 22; ++i) {  // a million bytes a call, past a 16 MiB step
    texts.push_back(VariedBytes(1000000 + i, i));
    expected += texts.back();
  }
  FilePtr file = CreateForWriting(path);
  ASSERT_TRUE(file);
  std::vector<char> scratch(4096);
  for (const std::string& text : texts) {
    const std::string_view piece[] = {text};
    ASSERT_TRUE(WriteGathered(file.get(), piece, scratch));
  }
  const FileSpace open = SpaceOf(NativePath(path));
  EXPECT_EQ(open.size, static_cast<off_t>(expected.size()));
  if (reserves) {
    EXPECT_GT(open.allocated, open.size + (off_t{16} << 20));
  }
  EXPECT_TRUE(CloseFile(std::move(file)));
  const FileSpace closed = SpaceOf(NativePath(path));
  EXPECT_EQ(closed.size, static_cast<off_t>(expected.size()));
  EXPECT_LE(closed.allocated, closed.size + (off_t{1} << 20));
  EXPECT_TRUE(ReadFileBytes(NativePath(path)) == expected);
}
#endif  // space reservation is the POSIX side's

#if !defined(_WIN32)
// A write that a signal cuts short part way (a pipe read slowly, a timer
// ringing every millisecond, its handler not restarting the call) goes on
// from the first byte not taken: the reader gets every byte once, in order.
TEST(PlatformWriteGatheredTest, GoesOnAfterWritesCutShortBySignals) {
  auto write_through_a_pipe = [] {
    int ends[2];
    if (::pipe(ends) != 0) _exit(2);
    std::string expected;
    std::vector<std::string> texts;
    for (int i = 0; i < 600; ++i) {
      // Pieces packed into the scratch between ones written from where
      // they lie.
      texts.push_back(VariedBytes(i % 3 == 0 ? 4000 + 13 * i : 100 + i, i));
      expected += texts.back();
    }
    std::string received;
    std::thread reader([&] {
      // The timer's signal is for the writing thread.
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
      char block[4096];
      for (;;) {
        const ssize_t got = ::read(ends[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(block, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    struct sigaction ring = {};
    ring.sa_handler = [](int) {};
    ::sigaction(SIGALRM, &ring, nullptr);  // no SA_RESTART
    struct itimerval every = {{0, 1000}, {0, 1000}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    std::FILE* out = ::fdopen(ends[1], "wb");
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::vector<char> scratch(8192);
    const bool written = WriteGathered(out, pieces, scratch);
    struct itimerval off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    std::fclose(out);
    reader.join();
    _exit(!written ? 3 : received == expected ? 0 : 4);
  };
  EXPECT_EXIT(write_through_a_pipe(), ::testing::ExitedWithCode(0), "");
}
#endif  // signals and pipes as POSIX has them

TEST_F(PlatformFilesTest, CreateForWritingFailsWhereNoFileCanBe) {
  EXPECT_FALSE(CreateForWriting(At("no_such_folder\\out.cpc")));
  EXPECT_FALSE(CreateForWriting(At("archive")));  // a folder
  // Closing a null file counts as a failure.
  EXPECT_FALSE(CloseFile(nullptr));
}

TEST(PlatformPathTest, NativePathSpelling) {
#ifdef _WIN32
  // Windows takes the program's spelling as it is.
  EXPECT_EQ(NativePath("C:\\perf\\HOST\\interval"), "C:\\perf\\HOST\\interval");
  EXPECT_EQ(NativePath("D:/a\\b"), "D:/a\\b");
#else
  EXPECT_EQ(NativePath("C:\\perf\\HOST\\interval"), "C:/perf/HOST/interval");
  // Mixed separators all become slashes, and the trailing one is kept.
  EXPECT_EQ(NativePath("/srv\\a/b\\"), "/srv/a/b/");
#endif
  EXPECT_EQ(NativePath(""), "");
}

}  // namespace
}  // namespace platform
