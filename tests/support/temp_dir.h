// A temporary folder removed with everything in it when the fixture ends.
#pragma once

#include <filesystem>
#include <string>

namespace kelv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // For a suite's fixtures kept until the process ends (never destroyed,
  // since the program's threads may still use them as it exits): a folder
  // removed when the process exits normally.
  static TempDir* until_exit();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// tests/data/<relative>, found through KELV_TEST_DATA (set by CTest).
std::filesystem::path test_data(const std::string& relative);

}  // namespace kelv::test
