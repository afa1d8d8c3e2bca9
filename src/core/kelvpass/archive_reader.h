// Reading tar and ZIP archives held in memory, through libarchive. Only the
// one format asked for is enabled and no compression filter, so a tar entry
// never holds more than the archive's own bytes; ZIP members, which inflate,
// are read against a ceiling.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/kelvpass/texts.h"

struct archive;

namespace kelv::core::kelvpass {

struct ArchiveEntry {
  std::string path;
  bool regular = false;
  bool directory = false;
  std::uint32_t mode = 0;
  std::int64_t mtime = 0;
  bool has_mtime = false;
};

class MemoryArchive {
 public:
  enum class Format { Tar, Zip };
  static std::expected<MemoryArchive, std::string> open(std::span<const std::uint8_t> bytes, Format format);

  // No value at the end of the archive. A path that cannot be read (no
  // name) gives the error "no path".
  std::expected<std::optional<ArchiveEntry>, std::string> next();
  // The current entry's content; more than `max` bytes is an error.
  std::expected<std::vector<std::uint8_t>, std::string> read_data(std::uint64_t max);

 private:
  struct Free {
    void operator()(::archive* a) const;
  };
  std::unique_ptr<::archive, Free> a_;
};

enum class MemberFault { Open, Missing, Read };
struct MemberError {
  MemberFault fault;
  std::string text;
};
// The failure text of a member read: one wording per fault.
struct MemberWords {
  CoreText open;
  CoreText missing;
  CoreText read;
};
base::texts::CodedText member_error_text(const MemberError& e, const MemberWords& w);

// The content of the ZIP member named exactly `name`.
std::expected<std::vector<std::uint8_t>, MemberError> zip_member(std::span<const std::uint8_t> zip,
                                                                 std::string_view name, std::uint64_t max);

}  // namespace kelv::core::kelvpass
