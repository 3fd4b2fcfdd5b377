// Helpers shared by the tests: temporary folders and whole-file reads.
#ifndef VELM_TESTS_TEST_SUPPORT_H_
#define VELM_TESTS_TEST_SUPPORT_H_

#include <string>
#include <string_view>

namespace testing_support {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Join(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path` exactly, creating the missing parent folders.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// The whole content of `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

bool FileExists(const std::string& path);

// Turns every "\n" into "\r\n" (expected text-file content).
std::string WithCrLf(std::string_view text);

}  // namespace testing_support

#endif  // VELM_TESTS_TEST_SUPPORT_H_
