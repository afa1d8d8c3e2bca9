/*
 * Turns downloaded update files into bytes that can be checked and stored. Both decoding functions
 * run through zstd_decode, which reads its input from a MappedFile and sends its output through
 * write_all; write_file_atomically uses the same write loop. Decoding proves nothing about where
 * the bytes came from, so verify_update_artifact is a separate step on the finished artefact.
 * keep_delta_base stores an artefact under a fixed name, and find_delta_base later finds it again
 * by digest, so that it can serve as the prefix for apply_delta.
 */
#include "updater/artifact.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <zstd.h>

#include "shim/unique_fd.h"
#include "updater/minisign.h"

namespace kelv::updater {

namespace fs = std::filesystem;

std::string_view download_kind_header(DownloadKind k) {
  switch (k) {
    case DownloadKind::Patch: return "patch";
    case DownloadKind::FullZst: return "complet_zst";
    case DownloadKind::Raw: return "complet";
  }
  return {};
}

std::expected<MappedFile, std::string> MappedFile::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    const int e = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(e)));
  }
  MappedFile m;
  m.size_ = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file keeps the null pointer and size 0, and the
  // destructor then has nothing to unmap.
  if (m.size_ > 0) {
    void* p = ::mmap(nullptr, m.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const int e = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(e)));
    }
    ::madvise(p, m.size_, MADV_SEQUENTIAL);
    m.data_ = static_cast<const std::uint8_t*>(p);
  }
  ::close(fd);
  // The mapping stays valid after the descriptor is closed; only munmap ends it.
  return m;
}

// The source is left null and empty, so exactly one object unmaps the region. Spans taken from
// bytes() before the move still point at the same memory, now owned by the new object.
MappedFile::MappedFile(MappedFile&& o) noexcept : data_(o.data_), size_(o.size_) {
  o.data_ = nullptr;
  o.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  // Without this test a self-move would unmap the region and then lose its address.
  if (this != &o) {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::string artifact_digest(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char md[32];
  unsigned len = 0;
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  // Hashing goes in pieces of 16 MiB: 40 MiB is fed as 16, 16 and 8. The split does not change the
  // digest, and empty input skips the loop and gives the digest of the empty message.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  for (std::size_t off = 0; off < bytes.size(); off += kChunk) {
    EVP_DigestUpdate(ctx.get(), bytes.data() + off, std::min(kChunk, bytes.size() - off));
  }
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  std::string hex;
  hex.reserve(64);
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

std::expected<void, ClientError> verify_update_artifact(const UpdateCheck& check, std::span<const std::uint8_t> bytes) {
  // Calling an empty std::function would throw, hence the test.
  if (check.progress) check.progress(DownloadProgress{std::nullopt, 0, 1, std::nullopt});
  if (artifact_digest(bytes) != check.sha256) return std::unexpected(ClientError::digest_mismatch());
  if (auto ok = verify_update_signature(bytes, check.signature, check.public_key); !ok) {
    return std::unexpected(ClientError::bad_signature(ok.error()));
  }
  return {};
}

// `off` counts what the kernel has accepted: if a 10-byte write returns 4, the next call offers
// the remaining 6. On failure the descriptor may already hold part of the data, so callers must
// discard or replace the file.
std::expected<void, int> write_all(int fd, std::span<const std::uint8_t> bytes) {
  for (std::size_t off = 0; off < bytes.size();) {
    const ssize_t w = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    off += static_cast<std::size_t>(w);
  }
  return {};
}

namespace {

// Decodes one zstd frame from `in` into `out`, optionally with a prefix.
std::expected<void, std::string> zstd_decode(std::span<const std::uint8_t> prefix, const fs::path& in_path,
                                             const fs::path& out_path, std::uint64_t limit) {
  auto in = MappedFile::open(in_path);
  if (!in) return std::unexpected(in.error());
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!dctx) return std::unexpected(std::string("allocation"));
  // The streaming decoder refuses windows above 2^27 bytes by default, and a frame made against a
  // large prefix can need more.
  size_t rc = ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 31);
  if (ZSTD_isError(rc)) return std::unexpected(std::string(ZSTD_getErrorName(rc)));
  if (!prefix.empty()) {
    // zstd only references the prefix and applies it to the next frame, so the caller's memory
    // must stay mapped until the loop ends.
    rc = ZSTD_DCtx_refPrefix(dctx.get(), prefix.data(), prefix.size());
    if (ZSTD_isError(rc)) return std::unexpected(std::string(ZSTD_getErrorName(rc)));
  }
  // An earlier output is emptied here, and an error further down leaves the part decoded so far in
  // place. The existence of the file therefore says nothing about success.
  shim::UniqueFd out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.valid()) return std::unexpected(std::string(std::strerror(errno)));
  const auto src = in->bytes();
  ZSTD_inBuffer ib{src.data(), src.size(), 0};
  std::vector<std::uint8_t> buf(ZSTD_DStreamOutSize());
  std::uint64_t written = 0;
  // Starting at a nonzero value makes an empty input enter the loop, where it fails instead of
  // passing as a decoded frame.
  size_t remaining_hint = 1;
  while (ib.pos < ib.size || remaining_hint != 0) {
    ZSTD_outBuffer ob{buf.data(), buf.size(), 0};
    remaining_hint = ZSTD_decompressStream(dctx.get(), &ob, &ib);
    if (ZSTD_isError(remaining_hint)) return std::unexpected(std::string(ZSTD_getErrorName(remaining_hint)));
    written += ob.pos;
    // Tested before the write, so the file on disk never grows past the limit, even when the last
    // buffer crosses it.
    if (written > limit) return std::unexpected(std::string("sortie plus grande que prévu"));
    if (auto w = write_all(out.get(), {buf.data(), ob.pos}); !w) return std::unexpected(std::string(std::strerror(w.error())));
    // A hint of 0 means the frame is complete and flushed. Input left over at that point is
    // refused, so one file holds one frame.
    if (remaining_hint == 0 && ib.pos < ib.size) return std::unexpected(std::string("données après la trame zstd"));
    // With the input used up the decoder may still have output to flush, so the loop goes on while
    // bytes come out. No output and a nonzero hint mean that the frame lacks its end.
    if (ib.pos == ib.size && ob.pos == 0 && remaining_hint != 0) {
      return std::unexpected(std::string("trame zstd tronquée"));
    }
  }
  return {};
}

}  // namespace

// An empty base means no prefix, and the patch is then decoded as an ordinary frame. A prefix
// other than the one the patch was made from can give an error or wrong bytes, which is why the
// result still has to be verified.
std::expected<void, ClientError> apply_delta(std::span<const std::uint8_t> base, const fs::path& patch,
                                             const fs::path& out, std::uint64_t limit) {
  if (auto r = zstd_decode(base.empty() ? std::span<const std::uint8_t>{} : base, patch, out, limit); !r) {
    return std::unexpected(ClientError::patch_failed(r.error()));
  }
  return {};
}

std::expected<void, ClientError> decompress_full_artifact(const fs::path& compressed, const fs::path& out,
                                                          std::uint64_t limit) {
  if (auto r = zstd_decode({}, compressed, out, limit); !r) {
    return std::unexpected(ClientError::decompression_failed(r.error()));
  }
  return {};
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                       unsigned mode) {
  // The temporary name sits beside the target ("palier" gives "palier.part") because rename cannot
  // cross file systems.
  fs::path tmp = path;
  tmp += ".part";
  ::unlink(tmp.c_str());
  // With any leftover unlinked, O_EXCL guarantees a newly created file. It stays owner-only until
  // the content is complete and fchmod sets the requested mode, which the umask does not alter.
  shim::UniqueFd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!f.valid()) return std::unexpected(std::string(std::strerror(errno)));
  // The error number arrives by value, so closing and unlinking cannot change what is reported.
  auto fail = [&](int e) {
    f.reset();
    ::unlink(tmp.c_str());
    return std::unexpected(std::string(std::strerror(e)));
  };
  if (auto w = write_all(f.get(), bytes); !w) return fail(w.error());
  // The data is flushed before the rename, so that after a crash the final name does not stand for
  // content that never reached the disk.
  if (::fchmod(f.get(), mode) != 0 || ::fsync(f.get()) != 0) return fail(errno);
  f.reset();
  // Readers of `path` see either the whole old file or the whole new one.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(std::string(std::strerror(e)));
  }
  return {};
}

std::expected<void, ClientError> keep_delta_base(const fs::path& base_dir, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  fs::create_directories(base_dir, ec);
  if (ec) return std::unexpected(ClientError::cache(ec.message()));
  ::chmod(base_dir.c_str(), 0700);
  if (auto r = write_file_atomically(base_dir / "artefact-installe", bytes, 0600); !r) {
    return std::unexpected(ClientError::cache(r.error()));
  }
  return {};
}

// The kept base is tried first, then the AppImage, and each file that opens is hashed in full. A
// missing file is passed over like one with another digest. The comparison is exact, so `sha256`
// must be in lower case. The map is dropped on return, so the caller has to open the path again.
std::optional<fs::path> find_delta_base(const fs::path& base_dir, std::string_view sha256) {
  std::vector<fs::path> candidates{base_dir / "artefact-installe"};
  if (const char* appimage = std::getenv("APPIMAGE")) candidates.emplace_back(appimage);
  for (const auto& c : candidates) {
    if (c.empty()) continue;
    auto m = MappedFile::open(c);
    if (m && artifact_digest(m->bytes()) == sha256) return c;
  }
  return std::nullopt;
}

}  // namespace kelv::updater
