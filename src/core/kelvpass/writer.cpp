/*
 * Builds a package in memory and returns it with a description of what it holds. write_package
 * turns the files into one block of data, puts a serialized manifest in front, compresses both and
 * hands the frame to seal_v3_package. That function encrypts it under a fresh content key, wraps
 * the key for each recipient, signs the header and joins header and ciphertext. The order matters:
 * recipients are checked before files are read, and the signature is made once the other header
 * fields are set. Large buffers are released as soon as the next stage has its own copy.
 */
#include "core/kelvpass/writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/crypto/bundle_check.h"
#include "core/crypto/hybrid.h"
#include "core/crypto/random.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/kelvpass/tar_writer.h"
#include "core/kelvpass/texts.h"
#include "core/kelvpass/zstd_frame.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "core/records/json_write.h"
#include "shim/clock.h"

namespace kelv::core::kelvpass {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Why a file could not be taken: the system's error text, or a size past
// what any package may carry (worded by the caller).
struct ReadFailure {
  // Left empty when too_large is set; read_failed looks at the flag first and then ignores this
  // text.
  std::string system_text;
  bool too_large = false;
};

// Enforces the size limit twice: once on the size the file system reports, and again on the bytes
// actually read, since that size may be unavailable or the file may grow meanwhile.
std::expected<Bytes, ReadFailure> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ReadFailure{std::strerror(errno)});
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A file known to be too big is refused before a byte of it is read.
  if (!ec && size > kMaxPayloadBytes) return std::unexpected(ReadFailure{{}, true});
  Bytes out;
  if (!ec) out.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  // The last read is usually short: it sets the fail state yet still delivers bytes, so gcount
  // decides. A 70,000-byte file gives 65,536 bytes, then 4,464 with the stream failed, then
  // nothing, which ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    out.insert(out.end(), buf, buf + in.gcount());
    if (out.size() > kMaxPayloadBytes) return std::unexpected(ReadFailure{{}, true});
  }
  // Reaching the end also leaves the stream in a failed state, so only bad(), a real I/O error,
  // counts as a failure here.
  if (in.bad()) return std::unexpected(ReadFailure{std::strerror(errno)});
  return out;
}

std::unexpected<CoreError> read_failed(const std::filesystem::path& path, const ReadFailure& why) {
  if (why.too_large) return fail_with(CoreText::Kelvpass_package_too_large);
  return fail_with(base::texts::coded(CoreText::Kelvpass_failed_to_read, path.string(), why.system_text));
}

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A time that cannot be rendered becomes the epoch's text, so the manifest still gets a
// well-formed date.
std::string now_rfc3339() {
  return mail::openpgp::transfer::rfc3339_utc_text(::kelv::shim::clock().wall_now()).value_or("1970-01-01T00:00:00+00:00");
}

// Each bundle decoded and checked (sizes, fingerprint, self-signature).
Result<std::vector<crypto::BundleKeys>> check_recipients(const std::vector<records::PublicBundle>& recipients) {
  // Keys stay in the order of the recipients, one for each; seal_v3_package pairs the two lists by
  // index. The first bad bundle fails the whole list, and the error carries its e-mail address.
  std::vector<crypto::BundleKeys> keys;
  keys.reserve(recipients.size());
  for (const auto& r : recipients) {
    auto k = crypto::decode_bundle_keys({r.email, r.fingerprint, r.encryption.x25519, r.encryption.mlkem768,
                                         r.signing.ed25519, r.signing.mldsa65, r.selfSig});
    if (!k) return fail_with(base::texts::coded(CoreText::Kelvpass_invalid_bundle_for, r.email, crypto_words(k.error())));
    keys.push_back(std::move(*k));
  }
  return keys;
}

}  // namespace

// "/tmp/a.txt" gives "a.txt", while "docs/" and "docs/.." have no usable last component and are
// kept whole.
std::string file_name_of_path(const std::filesystem::path& path) {
  const auto name = path.filename();
  const auto& use = name.empty() || name == ".." || name == "." ? path : name;
  return records::utf8_lossy(use.native());
}

records::PublicBundle public_bundle_of(const crypto::TransferIdentity& id) { return build_public_bundle(id); }

Result<std::vector<std::uint8_t>> seal_v3_package(std::vector<std::uint8_t> compressed,
                                                   const std::vector<records::PublicBundle>& recipients,
                                                   const crypto::TransferIdentity& sender) {
  if (recipients.empty()) return fail_with(CoreText::Kelvpass_no_recipients);
  auto keys = check_recipients(recipients);
  if (!keys) return std::unexpected(keys.error());
  // The content key is made anew on every call and encrypts the payload once, so a payload nonce
  // is not deliberately reused under the same key.
  auto cek = crypto::random_key_32();
  const auto nonce = crypto::random_nonce_12();
  auto ciphertext = crypto::aes_gcm_encrypt(cek, nonce, compressed);
  if (!ciphertext) return fail_with(ciphertext.error());
  {
    // Swapping with an empty vector gives the memory back at once, which clear() need not do. From
    // here on only the ciphertext is needed.
    std::vector<std::uint8_t> release;
    compressed.swap(release);
  }

  records::HeaderV3 header;
  header.payload_nonce = nonce;
  // The hash covers the encrypted bytes, not the plaintext, so it can only be taken after
  // encryption.
  header.payload_sha256 = crypto::sha256(*ciphertext);
  header.recipients.reserve(recipients.size());
  for (std::size_t k = 0; k < recipients.size(); ++k) {
    // Every recipient gets a separate encapsulation and thus its own wrapping key; the payload
    // itself is encrypted only once, however many recipients there are.
    auto enc = crypto::hybrid_encapsulate((*keys)[k].x25519, (*keys)[k].mlkem);
    if (!enc) return fail_with(enc.error());
    std::array<std::uint8_t, 12> wrap_nonce{};
    if (!crypto::try_fill_random(wrap_nonce)) {
      // Leaving early here skips the clearing further down, so both keys are zeroed before the
      // return.
      std::fill(enc->key.begin(), enc->key.end(), 0);
      std::fill(cek.begin(), cek.end(), 0);
      return fail_with(CoreText::Kelvpass_the_systems_random_source_is_unavailable);
    }
    auto wrapped = crypto::aes_gcm_encrypt(enc->key, wrap_nonce, cek);
    // Cleared before the result is looked at, so the wrapping key is gone whether wrapping worked
    // or not.
    std::fill(enc->key.begin(), enc->key.end(), 0);
    if (!wrapped) return fail_with(wrapped.error());
    header.recipients.push_back({recipients[k].fingerprint, base::text::base64_encode(enc->ephemeral_x25519),
                                 base::text::base64_encode(enc->mlkem_ct), base::text::base64_encode(wrap_nonce),
                                 base::text::base64_encode(*wrapped)});
  }
  // The loop was the last user of the content key; signing and assembly work without it.
  std::fill(cek.begin(), cek.end(), 0);

  header.sender = public_bundle_of(sender);
  // The sender's bundle must already be in the header and the signature is not there yet. A field
  // changed after this point would no longer match what was signed.
  auto digest = v3_header_digest(header);
  if (!digest) return fail_with(v3_header_serialization_failed(digest.error().message));
  crypto::SigningSeeds seeds;
  seeds.ed25519_seed = sender.ed25519_seed;
  seeds.mldsa_seed = sender.mldsa_seed;
  const auto sig = crypto::dual_sign(seeds, *digest);
  header.sig = records::DualSig{base::text::base64_encode(sig.ed25519), base::text::base64_encode(sig.mldsa65)};
  // Encoded only now, so that the written header includes the signature.
  auto encoded = records::encode_header_v3(header);
  if (!encoded) return fail_with(v3_header_serialization_failed(encoded.error().message));

  return assemble_v3_file(*encoded, *ciphertext);
}

Result<SentPackage> write_package(const std::vector<std::filesystem::path>& files,
                                  const std::vector<records::PublicBundle>& recipients,
                                  const crypto::TransferIdentity& sender) {
  if (recipients.empty()) return fail_with(CoreText::Kelvpass_no_recipients);
  if (files.empty()) return fail_with(CoreText::Kelvpass_no_files_to_send);
  // Every recipient is checked before any file is read.
  if (auto keys = check_recipients(recipients); !keys) return std::unexpected(keys.error());

  records::Manifest manifest;
  manifest.version = 1;
  Bytes data;
  if (files.size() == 1) {
    auto content = read_whole_file(files[0]);
    // The first unreadable or oversized file ends the whole operation; no package is made from the
    // remaining files.
    if (!content) return read_failed(files[0], content.error());
    data = std::move(*content);
    manifest.payload.filename = file_name_of_path(files[0]);
  } else {
    // Room for every file at once, so the archive is never copied to grow.
    std::uint64_t total = 0;
    for (const auto& path : files) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      // A size that cannot be had counts as zero. It only makes the reservation smaller; the read
      // below reports the actual problem.
      if (!ec) total += size;
    }
    // The sum is capped at the limit before the cast, so huge inputs do not cause a huge
    // reservation. The fixed amount for each file leaves room for what the archive adds around the
    // contents.
    TarWriter tar(static_cast<std::size_t>(std::min<std::uint64_t>(total, kMaxPayloadBytes)) + files.size() * 1536);
    std::vector<std::string> names;
    std::uint64_t carried = 0;
    for (const auto& path : files) {
      auto name = file_name_of_path(path);
      auto content = read_whole_file(path);
      if (!content) return read_failed(path, content.error());
      // Stopped as soon as the files together pass the limit, not after
      // every one of them is held in memory.
      carried += content->size();
      if (carried > kMaxPayloadBytes) return fail_with(CoreText::Kelvpass_package_too_large);
      std::string why;
      if (!tar.add_file(name, *content, why)) return fail_with(base::texts::coded(CoreText::Kelvpass_failed_to_add_to_tar, name, why));
      names.push_back(std::move(name));
    }
    data = tar.finish();
    manifest.payload.filename = "payload.tar";
    manifest.payload.is_archive = true;
    // Original names in the order the files were added; the package's own filename is the fixed
    // archive name.
    manifest.payload.original_files = std::move(names);
  }
  // Needed for archives even after the running total: files just under the limit can exceed it
  // once the archive's own overhead is added. A single file was already checked while being read.
  if (data.size() > kMaxPayloadBytes) return fail_with(CoreText::Kelvpass_package_too_large);
  // Taken over the block that gets packed, so for several files they describe the archive and not
  // the individual files. This has to happen before data is released below.
  manifest.payload.checksums = payload_checksums(data);
  manifest.created_at = now_rfc3339();

  // The prefix carries the manifest and the data's length; the data follows directly. Passing both
  // as separate parts saves joining them in another large buffer.
  auto prefix = records::encode_payload_v3_prefix(manifest, data.size());
  if (!prefix) return fail_with(base::texts::coded(CoreText::Kelvpass_v3_payload_serialization_failed, prefix.error().message));
  auto compressed = zstd_compress({as_bytes(*prefix), data});
  if (!compressed) return fail_with(base::texts::coded(CoreText::Kelvpass_zstd_compression_failed, compressed.error()));
  {
    Bytes release;
    // The plaintext is dropped before encryption allocates a ciphertext of about the compressed
    // size.
    data.swap(release);
  }

  auto sealed = seal_v3_package(std::move(*compressed), recipients, sender);
  if (!sealed) return std::unexpected(sealed.error());

  SentPackage out;
  out.package = std::move(*sealed);
  out.info.algorithm = kHybridAlgorithm;
  out.info.created_at = manifest.created_at;
  out.info.filename = manifest.payload.filename;
  out.info.original_files = manifest.payload.original_files;
  // The description is filled from values already at hand, without opening the package again; the
  // signer is the local identity itself.
  out.info.signer = SignerInfo{crypto::identity_fingerprint(sender), "self", sender.email, std::nullopt, true};
  out.info.checksums = manifest.payload.checksums;
  out.info.manifest_version = 1;
  out.info.format_version = 3;
  out.info.recipient_count = static_cast<std::uint32_t>(recipients.size());
  out.info.is_archive = manifest.payload.is_archive;
  // True by construction: the checksums were just computed from the very bytes that were packed.
  out.info.checksums_ok = true;
  return out;
}

}  // namespace kelv::core::kelvpass
