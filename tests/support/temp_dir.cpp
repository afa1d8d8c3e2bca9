/*
 * Creates uniquely named directories that are removed with their object or at process exit, and
 * locates test data.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kelv::test {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "kelv-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir* TempDir::until_exit() {
  static std::mutex m;
  static std::vector<std::filesystem::path>* kept = nullptr;
  auto* dir = new TempDir;
  std::lock_guard l(m);
  // The handler is registered once. The list is never freed, so it still exists when the handler
  // runs.
  if (!kept) {
    kept = new std::vector<std::filesystem::path>;
    std::atexit([] {
      std::error_code ec;
      for (const auto& p : *kept) std::filesystem::remove_all(p, ec);
    });
  }
  kept->push_back(dir->path());
  return dir;
}

TempDir::~TempDir() {
  // The error code keeps remove_all from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path test_data(const std::string& relative) {
  const char* root = std::getenv("KELV_TEST_DATA");
  return std::filesystem::path(root ? root : "tests/data") / relative;
}

}  // namespace kelv::test
