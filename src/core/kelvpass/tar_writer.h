// An in-memory GNU tar archive of regular files: mode 0644, time 0, no
// owner, long names through a GNU long-name entry, two zero blocks at the
// end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::kelvpass {

class TarWriter {
 public:
  // Reserves room for `data_bytes` of file content plus headers.
  explicit TarWriter(std::size_t data_bytes = 0);
  // Fails (with a reason) on an empty name or one holding a NUL.
  bool add_file(std::string_view name, std::span<const std::uint8_t> data, std::string& why);
  // The archive; the writer is empty afterwards.
  std::vector<std::uint8_t> finish();

 private:
  void header(std::string_view name, char type, std::uint64_t size);
  void pad();
  std::vector<std::uint8_t> out_;
};

}  // namespace kelv::core::kelvpass
