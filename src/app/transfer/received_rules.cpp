/*
 * Judges a received package and writes its files to disk. signer_level sorts the signer into 0 to
 * 4, and content_gate and verification_checks work from such a level; package_verdict asks the
 * same questions itself but answers on its own scale of 0 to 2. A save goes through
 * receive_transfer_package, which opens the package again, hands the files to write_new_files and
 * reports the paths. open_failure_of reduces the reader's errors to code words that
 * open_error_shown and reopen_package compare. Nothing here keeps state between calls.
 */
#include "app/transfer/received_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/helpers/folding.h"
#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/package_texts.h"
#include "app/texts/reader_labels.h"
#include "core/crypto/identity_keys.h"
#include "shim/unique_fd.h"

namespace kelv::app::transfer {

namespace {

using core::kelvpass::SignerInfo;

// Compared exactly as spelled: "Full" or an empty word does not count.
bool trusted_word(std::string_view trust) {
  return trust == "full" || trust == "ultimate" || trust == "directory";
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 become
  // where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The bare address between angle brackets when there are some.
std::string bare_address(std::string_view a) {
  const auto open = a.rfind('<');
  const auto close = a.rfind('>');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    a = a.substr(open + 1, close - open - 1);
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  return lower_ascii(a);
}

// Either sign is enough, so a key in `own` counts even when its trust word says something else.
bool is_own(const SignerInfo& s, const std::set<std::string>& own) {
  return s.trust == "self" || own.contains(s.fingerprint);
}

using Fd = shim::UniqueFd;

}  // namespace

int signer_level(const std::optional<SignerInfo>& signer, const std::set<std::string>& own_fingerprints) {
  if (!signer) return 0;
  // Validity is tested before ownership and trust: a signature that fails is level 1 even when it
  // names one of the user's own fingerprints.
  if (!signer->valid) return 1;
  if (is_own(*signer, own_fingerprints)) return 2;
  if (trusted_word(signer->trust)) return 3;
  return 4;
}

std::string signer_label(const SignerInfo& signer) {
  if (!signer.address.empty()) return signer.address;
  return helpers::group_fingerprint(signer.fingerprint);
}

PackageVerdict package_verdict(const core::kelvpass::PackageInfo& info, std::string_view sender_address,
                               const std::set<std::string>& own_fingerprints, texts::Lang lang) {
  auto coded = [lang](int code, int level) {
    return PackageVerdict{texts::package_check_title(lang, code), texts::package_check_detail(lang, code), level};
  };
  // The first matching case decides, and failed checksums come first, so they give level 2 whoever
  // signed. Codes 0 to 3 have fixed titles; the later cases put the signer's name in the title and
  // take only the explanation by code.
  if (!info.checksums_ok) return coded(0, 2);
  if (!info.signer) return coded(1, 1);
  const SignerInfo& s = *info.signer;
  if (!s.valid) return coded(2, 2);
  if (is_own(s, own_fingerprints)) return coded(3, 0);
  const std::string who = signer_label(s);
  if (trusted_word(s.trust)) {
    if (!s.address.empty() && bare_address(s.address) == bare_address(sender_address))
      return {texts::verified_sender_text(lang, who), texts::package_check_detail(lang, 4), 0};
    return {texts::signed_by_text(lang, who), texts::package_check_detail(lang, 5), 1};
  }
  return {texts::unverified_sender_text(lang, who), texts::package_check_detail(lang, 6), 1};
}

ContentGate content_gate(int level, bool intact) {
  ContentGate g;
  // Altered content leaves the other permissions at their default of false, whatever the signer
  // level.
  if (!intact) {
    g.risky = true;
    return g;
  }
  // Levels 0 and 1 can be saved after a second confirmation but not previewed. Level 4 is
  // previewed and saved without it, yet still marked risky; levels 2 and 3 are not.
  const bool authenticated = level >= 2;
  g.previewable = authenticated;
  g.savable = true;
  g.confirm_before_saving = !authenticated;
  g.risky = level != 2 && level != 3;
  return g;
}

std::vector<VerificationCheck> verification_checks(const core::kelvpass::PackageInfo& info, int level) {
  std::string trust;
  // The level decides before the signer's own word, because a key can be the user's by fingerprint
  // alone while its trust word differs.
  if (level == 2) {
    trust = "self";
  } else if (info.signer) {
    trust = info.signer->trust;
  }
  return {
      {"signature", level >= 2, info.algorithm},
      {"signer", level == 2 || level == 3, std::move(trust)},
      {"integrity", info.checksums_ok, std::to_string(info.checksums.size())},
  };
}

int preview_kind(std::string_view media_type, bool has_data) {
  if (!has_data) return 0;
  // Lowered first, so "Image/PNG" is a picture. "text/plain; charset=utf-8" passes by its prefix,
  // while the PDF and JSON types must match whole.
  const std::string t = lower_ascii(media_type);
  if (t.starts_with("image/")) return 1;
  if (t == "application/pdf") return 2;
  if (t.starts_with("text/") || t == "application/json") return 3;
  return 4;
}

// The limit itself is still previewed: 26214400 bytes pass, 26214401 do not.
bool too_large_for_preview(std::uint64_t size) { return size > kPreviewSizeLimit; }

// 12 pages stay 12, 45 become 30, and a negative count becomes 0.
int previewed_page_count(int pages) { return std::clamp(pages, 0, kPreviewPageLimit); }

bool is_plain_base_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The NUL test matters because names reach the system through c_str(), which stops there: ".."
  // followed by a NUL and more text would pass the first test and be opened as "..".
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Files marked opened without data, unopened with data, opened with data give row 2. An empty list
// also gives 0, so the row need not exist.
int selected_file_row(std::span<const FileMark> files) {
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].opened && files[i].has_data) return static_cast<int>(i);
  return 0;
}

std::expected<std::vector<std::filesystem::path>, std::string> write_new_files(
    const std::filesystem::path& folder, const std::vector<ReceivedData>& files, texts::Lang lang) {
  using texts::TextKey;
  // The folder is opened once and each file is created relative to this descriptor, so all of them
  // land in the same folder even if its path is renamed or replaced meanwhile.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0)
    return std::unexpected(texts::format(TextKey::ReceivedFiles_folder_unavailable, lang, std::strerror(errno)));
  std::vector<std::filesystem::path> written;
  for (const auto& f : files) {
    // Checked just before each file is created, so a refused name does not undo earlier files. The
    // message shows the name only up to a NUL.
    if (!is_plain_base_name(f.name))
      return std::unexpected(texts::format(TextKey::ReceivedFiles_name_refused, lang, std::string(f.name.c_str())));
    Fd out(::openat(dir.get(), f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
      // A link in the way may be reported by either code, and both read as "already exists". Two
      // files of the same name in one package end here too: the second meets the first.
      if (errno == EEXIST || errno == ELOOP)
        return std::unexpected(texts::format(TextKey::ReceivedFiles_already_exists, lang, f.name));
      return std::unexpected(
          texts::format(TextKey::ReceivedFiles_write_failed, lang, texts::colon_join(lang, f.name, std::strerror(errno))));
    }
    std::size_t done = 0;
    // write may take only part: with 10000 bytes of which 4096 are accepted, the next round starts
    // at offset 4096. An empty file skips the loop and is created empty.
    while (done < f.data.size()) {
      const auto n = ::write(out.get(), f.data.data() + done, f.data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Kept before the unlink, which may overwrite errno. The unlink removes the partial file,
        // so a failed write leaves no truncated copy under the final name.
        const std::string why = std::strerror(errno);
        ::unlinkat(dir.get(), f.name.c_str(), 0);
        return std::unexpected(texts::format(TextKey::ReceivedFiles_write_failed, lang, texts::colon_join(lang, f.name, why)));
      }
      done += static_cast<std::size_t>(n);
    }
    // Some write errors appear only when data is flushed, so a file counts as written after fsync.
    // EINVAL is let through: it means the descriptor does not support syncing.
    if (::fsync(out.get()) != 0 && errno != EINVAL) {
      const std::string why = std::strerror(errno);
      ::unlinkat(dir.get(), f.name.c_str(), 0);
      return std::unexpected(texts::format(TextKey::ReceivedFiles_write_failed, lang, texts::colon_join(lang, f.name, why)));
    }
    written.push_back(folder / f.name);
  }
  return written;
}

std::string proposed_package_name(const core::kelvpass::PackageListing& listing) {
  if (is_plain_base_name(listing.info.filename)) return listing.info.filename;
  if (!listing.files.empty() && is_plain_base_name(listing.files.front().name)) return listing.files.front().name;
  // Nothing plain to offer: joined to the chosen folder, an empty name
  // leaves the folder itself as the place the files go.
  return {};
}

bool is_altered_package(const core::CoreError& error) {
  return error.is(base::texts::CoreText::Kelvpass_ciphertext_does_not_match_the_header);
}

OpenFailure open_failure_of(const core::CoreError& error) {
  if (is_altered_package(error)) return OpenFailure{kOpenFailureCode, std::string(kPackageAltered)};
  std::string text = error.text();
  // "not_a_recipient: no key" is cut to the bare word, while "not_a_recipients" stays as it is.
  // The size test comes before the index, which needs a character after the word.
  if (text == kNotARecipient ||
      (text.starts_with(kNotARecipient) && text.size() > kNotARecipient.size() && text[kNotARecipient.size()] == ':'))
    text = kNotARecipient;
  return OpenFailure{kOpenFailureCode, std::move(text)};
}

OpenErrorShown open_error_shown(const OpenFailure& failure) {
  // Exact comparison is enough because open_failure_of has already cut the text to the bare word.
  if (failure.text == kNotARecipient) return {1, {}};
  if (failure.text == kPackageAltered) return {kAlteredPackageKind, {}};
  return {failure.code, failure.text};
}

std::set<std::string> own_fingerprints_of(const core::kelvpass::LocalIdentities& ids) {
  std::set<std::string> out;
  for (const auto& id : ids) out.insert(core::crypto::identity_fingerprint(id));
  return out;
}

std::expected<core::kelvpass::PackageListing, std::string> reopen_package(std::span<const std::uint8_t> package,
                                                                         const core::kelvpass::LocalIdentities& ids,
                                                                         texts::Lang lang) {
  auto listing = core::kelvpass::list_package_files(package, ids);
  if (listing) return std::move(*listing);
  // This device no longer holds an identity the package was sealed for.
  if (open_failure_of(listing.error()).text == kNotARecipient) return std::unexpected(texts::not_a_recipient_text(lang));
  // Code 0 is the explanation package_verdict gives for failed checksums, so altered content is
  // worded alike in both places.
  if (is_altered_package(listing.error())) return std::unexpected(texts::package_check_detail(lang, 0));
  return std::unexpected(listing.error().detail(static_cast<int>(lang)));
}

std::string saved_status_text(const std::vector<std::filesystem::path>& written) {
  if (written.empty()) return {};
  // One path is shown whole, as "/d/a.txt"; for "/d/a.txt" and "/d/b.txt" it is "/d". The empty
  // list returned earlier, since front() needs an element.
  return (written.size() == 1 ? written.front() : written.front().parent_path()).string();
}

std::expected<SavedPackage, std::string> receive_transfer_package(std::span<const std::uint8_t> package,
                                                                  const core::kelvpass::LocalIdentities& ids,
                                                                  const std::filesystem::path& destination,
                                                                  texts::Lang lang) {
  auto listing = reopen_package(package, ids, lang);
  if (!listing) return std::unexpected(std::move(listing.error()));
  std::vector<ReceivedData> files;
  files.reserve(listing->files.size());
  // ReceivedData holds a view of the bytes, not a copy, so the listing is moved into the result
  // only after the files are written.
  for (const auto& f : listing->files) files.push_back({f.name, f.data});
  const std::string name = destination.filename().string();
  // With "/d/report.pdf", a single file is written under that name, while an archive's files keep
  // their own names in "/d". With "/d/" the name is empty, so a single file keeps its own as well.
  if (!listing->info.is_archive && files.size() == 1 && is_plain_base_name(name)) files.front().name = name;
  auto written = write_new_files(destination.parent_path(), files, lang);
  if (!written) return std::unexpected(std::move(written.error()));
  SavedPackage saved;
  saved.status_text = saved_status_text(*written);
  saved.written = std::move(*written);
  saved.listing = std::move(*listing);
  saved.own = own_fingerprints_of(ids);
  return saved;
}

}  // namespace kelv::app::transfer
