// The artefact files of an update: digests, signature checks, the zstd
// forms (a delta against the installed artefact, or a whole compressed
// copy), and the kept base of the next delta. Artefacts live in files and
// are read through memory maps, so a large one is never held twice.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/errors.h"
#include "shim/lifetimebound.h"

namespace kelv::updater {

inline constexpr std::uint64_t kArtifactSizeLimit = std::uint64_t{1} << 31;

enum class DownloadKind : std::uint8_t { Patch, FullZst, Raw };
// "patch", "complet_zst", "complet": what the fallback header says.
std::string_view download_kind_header(DownloadKind k);

struct DownloadProgress {
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  int phase = 0;  // 0 downloading, 1 verifying
  std::optional<DownloadKind> kind;
};
using ProgressCallback = std::function<void(const DownloadProgress&)>;

// A read-only map of a whole file (empty files map to an empty span).
class MappedFile {
 public:
  static std::expected<MappedFile, std::string> open(const std::filesystem::path& path);
  MappedFile(MappedFile&& o) noexcept;
  MappedFile& operator=(MappedFile&& o) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  std::span<const std::uint8_t> bytes() const KELV_LIFETIMEBOUND { return {data_, size_}; }

 private:
  MappedFile() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// SHA-256 as 64 lower-case hexadecimal digits.
std::string artifact_digest(std::span<const std::uint8_t> bytes);

// What an artefact is checked against, borrowed for one call.
struct UpdateCheck {
  const ProgressCallback& progress;  // told phase 1 when the check starts; may be empty
  std::string_view signature;        // the minisign signature file, in Base64
  std::string_view sha256;           // the digest the update server announced
  std::string_view public_key;       // the minisign public-key file, in Base64
};

// The announced digest compared exactly (no trimming, no case folding),
// then the signature. The bytes are checked where they lie (a mapped
// file): nothing is copied, and the caller installs only what passed.
std::expected<void, ClientError> verify_update_artifact(const UpdateCheck& check, std::span<const std::uint8_t> bytes);

// A zstd frame decoded into `out` (created 0600, replaced), with `base` as
// the raw-content prefix for a delta; windows up to 2^31 bytes. More than
// `limit` bytes of output fail with "sortie plus grande que prévu".
std::expected<void, ClientError> apply_delta(std::span<const std::uint8_t> base, const std::filesystem::path& patch,
                                             const std::filesystem::path& out, std::uint64_t limit);
std::expected<void, ClientError> decompress_full_artifact(const std::filesystem::path& compressed,
                                                          const std::filesystem::path& out, std::uint64_t limit);

// The installed artefact kept under "artefact-installe" in `base_dir`,
// written as a ".part" file and renamed over the old one.
std::expected<void, ClientError> keep_delta_base(const std::filesystem::path& base_dir,
                                                 std::span<const std::uint8_t> bytes);
// The kept base, else the running AppImage, when its SHA-256 is `sha256`.
// The path of the matching file, or none.
std::optional<std::filesystem::path> find_delta_base(const std::filesystem::path& base_dir, std::string_view sha256);

inline std::span<const std::uint8_t> bytes_of(std::string_view s KELV_LIFETIMEBOUND) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes all of `bytes` to the descriptor (retrying short writes and
// interruptions); the errno of a failure.
std::expected<void, int> write_all(int fd, std::span<const std::uint8_t> bytes);

// Writes `bytes` to `path` through a temporary file in the same folder,
// flushed and renamed over it, with `mode`.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes, unsigned mode);

}  // namespace kelv::updater
