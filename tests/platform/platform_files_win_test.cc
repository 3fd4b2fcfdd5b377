// What the Windows side adds to the platform's file handling: the names of
// the existence test are matched as the file search matches them, without
// letter case and with wildcards; and only regular disk files are opened
// for reading, whatever else a name reaches (devices, named pipes).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace platform {
namespace {

TEST(PlatformFilesWinTest, EntryExistsMatchesAsTheFileSearch) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.Join("Symmetrix/HOST1/interval/x"), "");
  const std::string base = dir.path() + "\\";
  const struct {
    std::string relative;
    bool exists;
  } cases[] = {
      {"symmetrix\\host1", true},
      {"SYMMETRIX\\Host1\\INTERVAL", true},
      {"Symmetrix\\HOST?", true},
      {"Symmetrix\\*", true},
      {"Symmetrix\\HOST2*", false},
      {"Clariion\\*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryExists(base + c.relative), c.exists) << c.relative;
  }
}

// A named pipe served by this process for as long as the object lives, with
// one instance waiting for a client.
class PipeServer {
 public:
  explicit PipeServer(const std::string& name)
      : handle_(::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                   0, nullptr)) {}
  ~PipeServer() {
    if (ok()) ::CloseHandle(handle_);
  }
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(PlatformFilesWinTest, OnlyRegularDiskFilesOpenForReading) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.Join("interval/20120222_0.ttp"), "x\n");
  const std::string folder = dir.path() + "\\interval";
  FilePtr regular = OpenForReading(folder + "\\20120222_0.ttp");
  ASSERT_TRUE(regular);
  char buffer[8];
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, regular.get()), 2u);

  const std::string pipeName = "\\\\.\\pipe\\velm_convert_ttp_test_" +
                               std::to_string(::GetCurrentProcessId());
  const PipeServer server(pipeName);
  ASSERT_TRUE(server.ok());
  // The runtime's fopen opens each of these but the folder; none is a file
  // of a day.
  for (const std::string& path : {
           std::string("NUL"),
           std::string("\\\\.\\NUL"),
           folder + "\\NUL",  // a reserved name reaches the device in any folder
           pipeName,
           folder,
       }) {
    EXPECT_FALSE(OpenForReading(path)) << path;
  }
}

}  // namespace
}  // namespace platform
