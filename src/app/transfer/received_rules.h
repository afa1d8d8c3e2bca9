// The rules of a received secure-transfer package that need no window:
// how far its signer is trusted, the verdict its reader card shows, what
// the received-file view lets the user do with content that did not arrive
// intact or authenticated, which preview a file gets, and writing the
// received files into a folder under their own base names without ever
// replacing a file or following a link.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/language.h"
#include "base/error.h"
#include "core/kelvpass/files.h"
#include "core/kelvpass/package_info.h"

namespace kelv::app::transfer {

// Files larger than this are listed without a preview.
inline constexpr std::uint64_t kPreviewSizeLimit = 26214400;
// At most this many pages of a document are previewed.
inline constexpr int kPreviewPageLimit = 30;
// The width the previewed pages are rendered at.
inline constexpr float kPreviewPageWidth = 720.0F;

// 0 no signer, 1 a signature that does not hold, 2 one of the user's own
// identities, 3 a key trusted for its address ("full", "ultimate" or the
// directory's), 4 any other valid signature (a key known only from the
// package).
int signer_level(const std::optional<core::kelvpass::SignerInfo>& signer,
                 const std::set<std::string>& own_fingerprints);
// The signer as the view names it: its address, else its fingerprint in
// upper-case groups of four.
std::string signer_label(const core::kelvpass::SignerInfo& signer);

// The verdict of the reader card's check: its line, its explanation and
// its level (0 trustworthy, 1 caution, 2 danger).
struct PackageVerdict {
  std::string title;
  std::string note;
  int level = 0;
  bool operator==(const PackageVerdict&) const = default;
};
PackageVerdict package_verdict(const core::kelvpass::PackageInfo& info, std::string_view sender_address,
                               const std::set<std::string>& own_fingerprints, texts::Lang lang);

// What the view allows for an opened package. Content that was altered is
// neither shown nor saved; content without a valid signature is not
// shown, and is saved only once the user confirmed a second time.
struct ContentGate {
  bool previewable = false;
  bool savable = false;
  bool confirm_before_saving = false;
  // The Save button warns ("Save anyway…").
  bool risky = false;
  bool operator==(const ContentGate&) const = default;
};
ContentGate content_gate(int signer_level, bool intact);

// The verification of an opened package, one row per check, in this
// order: "signature" holds when the signature is valid (signer level 2 or
// more), its detail the package's algorithm; "signer" holds for the user's
// own key or one trusted for its address (levels 2 and 3), its detail the
// key's trust word ("self" for the user's own, empty with no signer);
// "integrity" holds when every file matched its digest, its detail the
// number of digests the package carries.
struct VerificationCheck {
  std::string kind;
  bool passed = false;
  std::string detail;
  bool operator==(const VerificationCheck&) const = default;
};
std::vector<VerificationCheck> verification_checks(const core::kelvpass::PackageInfo& info, int signer_level);

// 0 the file has no data, 1 a picture, 2 a PDF document, 3 text, 4 any
// other type.
int preview_kind(std::string_view media_type, bool has_data);
bool too_large_for_preview(std::uint64_t size);
// The page count a document of `pages` pages gets previews for.
int previewed_page_count(int pages);

// The row a list of received files opens on: the first file the user
// opened that has data, else the first row.
struct FileMark {
  bool opened = false;
  bool has_data = false;
};
int selected_file_row(std::span<const FileMark> files);

// A name that can only ever mean a file directly in the chosen folder: not
// empty, not "." or "..", without a slash or a NUL.
bool is_plain_base_name(std::string_view name);

struct ReceivedData {
  std::string name;
  std::span<const std::uint8_t> data;
};
// Creates each file in `folder` (which must exist) with O_CREAT | O_EXCL |
// O_NOFOLLOW: a name that is not a plain base name or that already exists
// (a file, a folder or a link) stops the writing with the reason in the
// language; the files written before it stay. Returns the paths written.
std::expected<std::vector<std::filesystem::path>, std::string> write_new_files(
    const std::filesystem::path& folder, const std::vector<ReceivedData>& files, texts::Lang lang);

// The name a package proposes for what it carries: its file's name (an
// archive's own), or its first file's when that is no plain base name;
// empty when neither is one, so that a name with a "/" or ".." never
// moves a save out of the folder the user chose.
std::string proposed_package_name(const core::kelvpass::PackageListing& listing);

// Why a package could not be opened in the received-file view, as the
// opening hands it over: the error code (3 for every failure of the
// opening) and the text, which is the bare code word "not_a_recipient"
// when this device holds none of the identities the package is sealed for,
// "package_altered" when its encrypted content no longer matches the digest
// its header holds, and the failure's own text otherwise.
inline constexpr int kOpenFailureCode = 3;
inline constexpr std::string_view kNotARecipient = "not_a_recipient";
inline constexpr std::string_view kPackageAltered = "package_altered";
// Whether the reader refused the package for content changed since it was
// sealed.
bool is_altered_package(const core::CoreError& error);
struct OpenFailure {
  int code = kOpenFailureCode;
  std::string text;
  bool operator==(const OpenFailure&) const = default;
};
// The package reader names that failure by its code word, alone or
// followed by ":" and its sentence.
OpenFailure open_failure_of(const core::CoreError& error);
// What the view shows for it: error kind 1 and no text for exactly
// "not_a_recipient", kind 4 and no text for "package_altered" (the view
// words those itself); any other failure keeps its code as the kind and
// its text.
inline constexpr int kAlteredPackageKind = 4;
struct OpenErrorShown {
  int kind = 0;
  std::string detail;
  bool operator==(const OpenErrorShown&) const = default;
};
OpenErrorShown open_error_shown(const OpenFailure& failure);

// The fingerprints of this device's identities `ids`.
std::set<std::string> own_fingerprints_of(const core::kelvpass::LocalIdentities& ids);

// A received package opened again with this device's identities `ids`, its
// files in memory: what they unseal now. A package they no longer open
// says so in the language.
std::expected<core::kelvpass::PackageListing, std::string> reopen_package(std::span<const std::uint8_t> package,
                                                                         const core::kelvpass::LocalIdentities& ids,
                                                                         texts::Lang lang);

// What a save did: the package as the save opened it (the view is shown
// again from it), with the fingerprints of the identities it was opened
// with, the paths written, and the status text the view shows after
// "Saved to: " (the one file written, or the folder of several).
struct SavedPackage {
  core::kelvpass::PackageListing listing;
  std::set<std::string> own;
  std::vector<std::filesystem::path> written;
  std::string status_text;
};
std::string saved_status_text(const std::vector<std::filesystem::path>& written);

// The receive step of a save into `destination`, the chosen folder joined
// with the proposed name: the package is opened again with this device's
// identities `ids`, so that only what they still unseal is written, and
// its files are written with write_new_files into the destination's folder,
// a single file under the destination's name, an archive's files under
// their own names beside it. What was saved, or the reason in the
// language.
std::expected<SavedPackage, std::string> receive_transfer_package(std::span<const std::uint8_t> package,
                                                                  const core::kelvpass::LocalIdentities& ids,
                                                                  const std::filesystem::path& destination,
                                                                  texts::Lang lang);

}  // namespace kelv::app::transfer
