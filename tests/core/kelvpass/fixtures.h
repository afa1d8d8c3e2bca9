// Shared fixtures of the transfer-package tests: identities with their
// published bundles, a scratch folder, and archives built with libarchive's
// writer (which can make every entry kind a hostile sender might put in).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/crypto/identity_keys.h"
#include "core/crypto/random.h"
#include "core/kelvpass/writer.h"
#include "core/kelvpass/zstd_frame.h"
#include "core/records/transfer.h"

namespace kelv::test::kelvpass {

namespace kp = kelv::core::kelvpass;
namespace crypto = kelv::core::crypto;
namespace records = kelv::core::records;
using Bytes = std::vector<std::uint8_t>;

// The two sides of one identity: the private part signs as sender and opens as recipient, while
// the bundle is what others encrypt to.
struct Person {
  crypto::TransferIdentity id;
  records::PublicBundle bundle;
};

// Draws fresh random seeds on each call, so a second person with the same address still has other
// keys. The creation time is fixed. The bundle is derived from the finished identity and has to be
// built after it.
inline Person person(std::string_view email) {
  Person p;
  p.id = crypto::identity_from_seeds(email, "2026-01-01T00:00:00+00:00", crypto::random_array<32>(),
                                     crypto::random_array<64>(), crypto::random_array<32>(),
                                     crypto::random_array<32>());
  p.bundle = kp::public_bundle_of(p.id);
  return p;
}

// Keeps zero bytes when the view was made with an explicit length; a plain literal ends at its
// first zero byte.
inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Owns a new, empty folder for the length of a test and deletes it with everything in it at the
// end of the scope.
class ScratchDir {
 public:
  ScratchDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kelv-kvpf-XXXXXX").string();
    // mkdtemp replaces the six X characters in place with a unique ending, which is why it needs a
    // writable buffer and not a constant string.
    path_ = ::mkdtemp(t.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    // Links inside the folder are removed themselves; their targets stay.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& rel, std::string_view content) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::filesystem::path path_;
};

// Gives an empty text for a file that cannot be opened, so a comparison with non-empty content
// also proves that the file exists.
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One archive entry. A link target together with the regular file type means a hard link; with
// AE_IFLNK it means a symbolic link. The constructor's defaults let a test write a plain file as
// just a path and its content.
struct Entry {
  Entry(std::string p, std::string c, unsigned t = AE_IFREG, unsigned m = 0644, std::string l = {})
      : path(std::move(p)), content(std::move(c)), type(t), mode(m), link(std::move(l)) {}
  std::string path;
  std::string content;
  unsigned type = AE_IFREG;  // AE_IFLNK, AE_IFCHR, AE_IFDIR...
  unsigned mode = 0644;
  std::string link;  // symlink or hard link target
};

// A tar (GNU) or ZIP archive of the entries, built in memory.
inline Bytes make_archive(const std::vector<Entry>& entries, bool zip = false) {
  Bytes out(1 << 20);
  std::size_t used = 0;
  for (const auto& e : entries) out.resize(std::max(out.size(), used + e.content.size() * 2 + (1 << 20)));
  archive* a = archive_write_new();
  if (zip)
    archive_write_set_format_zip(a);
  else
    archive_write_set_format_gnutar(a);
  // Stops the last block from being padded to full size, so the archive ends with its own data.
  archive_write_set_bytes_in_last_block(a, 1);
  // The writer keeps the address of the buffer and of the counter. The vector must not be resized
  // from here until the writer has been closed.
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.path.c_str());
    archive_entry_set_filetype(en, e.type);
    archive_entry_set_perm(en, e.mode);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(en, e.link.c_str());
    // In libarchive a hard link is a regular entry with a target, not a file type of its own.
    if (!e.link.empty() && e.type == AE_IFREG) archive_entry_set_hardlink(en, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(en, 0x0103);
    // The size in the header must agree with the data written after it. Links and devices have
    // none, whatever content the entry holds, and the same condition guards the data below.
    archive_entry_set_size(en, e.type == AE_IFREG && e.link.empty() ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, en);
    if (e.type == AE_IFREG && e.link.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  // Closing writes the end of the archive and brings the counter up to date, so the buffer may be
  // cut to its used length only afterwards.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// A version-3 package of raw data under a given manifest (checksums and
// names as the test wants them, however wrong).
inline Bytes package_of(const records::Manifest& m, const Bytes& data, const std::vector<Person>& to,
                        const Person& from) {
  // Builds the package from the inside out: the manifest prefix and the raw data are compressed as
  // one stream, and the frame is then sealed for the recipients. The manifest goes in as given,
  // without being compared with the data.
  auto prefix = records::encode_payload_v3_prefix(m, data.size());
  auto frame = kp::zstd_compress({std::span(reinterpret_cast<const std::uint8_t*>(prefix->data()), prefix->size()),
                                  data},
                                 3);
  std::vector<records::PublicBundle> bundles;
  for (const auto& p : to) bundles.push_back(p.bundle);
  auto sealed = kp::seal_v3_package(std::move(*frame), bundles, from.id);
  // A failed sealing shows as an empty package, not as an error.
  return sealed ? *sealed : Bytes{};
}

// Leaves the checksums empty for the test to fill in. The fixed creation time has 25 characters,
// so its length takes one byte in the encoding, which the codec test counts on.
inline records::Manifest manifest_for(std::string filename, bool archive,
                                      std::optional<std::vector<std::string>> files = std::nullopt) {
  records::Manifest m;
  m.version = 1;
  m.created_at = "2026-03-01T10:00:00+00:00";
  m.payload.filename = std::move(filename);
  m.payload.is_archive = archive;
  m.payload.original_files = std::move(files);
  return m;
}

}  // namespace kelv::test::kelvpass
