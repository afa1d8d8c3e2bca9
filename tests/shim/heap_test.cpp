// The process's heap: the programs built with jemalloc really run on it
// (a linker that drops a library nothing calls by name would leave them on
// glibc without a word), and memory freed after a large piece of work goes
// back to the system when asked.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shim/heap.h"

namespace kelv::shim {
namespace {

std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

TEST(Heap, ProgramsBuiltWithJemallocRunOnIt) {
#ifdef KELV_HEAP_JEMALLOC
  EXPECT_TRUE(heap_is_jemalloc());
#else
  EXPECT_FALSE(heap_is_jemalloc());
#endif
}

TEST(Heap, FreedMemoryGoesBackWhenAsked) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks for its checks";
#endif
  use_shared_heap_arenas();
  release_free_heap();
  const std::size_t before = resident_kib();
  {
    // Many blocks of a size both heaps keep for reuse rather than map
    // one by one: 256 MiB in 64 KiB pieces, each touched.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 4096; ++i) {
      blocks.emplace_back(new char[64 * 1024]);
      for (std::size_t at = 0; at < 64 * 1024; at += 4096) blocks.back()[at] = static_cast<char>(i);
    }
    EXPECT_GT(resident_kib(), before + 200 * 1024);
  }
  release_free_heap();
  EXPECT_LT(resident_kib(), before + 32 * 1024);
}

}  // namespace
}  // namespace kelv::shim
