// A file's pages taken out of the system's page cache, as after a reboot or
// once other work has pushed them out, for the benchmarks of a first read
// after an open.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace kelv::bench {

// The file's dirty pages written first (the kernel keeps those), then
// POSIX_FADV_DONTNEED, which needs no privilege. A missing file is left.
inline void drop_from_page_cache(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fdatasync(fd);
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

}  // namespace kelv::bench
