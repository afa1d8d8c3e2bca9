/*
 * Decides whether a file may join a draft and turns dropped URLs into the paths it can check.
 * check_attachment looks at the file on disk during the call and hands back either a filled
 * attachment or a refusal carrying the name to show. No state is kept between calls: the caller
 * passes the size already attached and adds the accepted file to the draft itself.
 */
#include "app/composer/attachments.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/helpers/media_type.h"
#include "base/text/charsets.h"
#include "base/text/unicode.h"
#include "base/text/hex_digit.h"

namespace kelv::app::composer {

using kelv::base::text::hex_digit_value;

namespace fs = std::filesystem;

namespace {

// A row with fewer than nine extensions ends in empty views, which the lookup has to skip.
struct KindRow {
  ui::DraftFileKind kind;
  std::array<std::string_view, 9> extensions;
};

// Extensions stand in lower case without their dot, because the lookup lowers only the name's side
// of the comparison.
constexpr std::array<KindRow, 6> kKinds{{
    {ui::DraftFileKind::Document, {"pdf", "doc", "docx", "odt", "xls", "xlsx", "ods", "ppt", "pptx"}},
    {ui::DraftFileKind::Image, {"png", "jpg", "jpeg", "gif", "bmp", "svg", "webp", "heic"}},
    {ui::DraftFileKind::Archive, {"zip", "tar", "rar", "gz", "7z", "xz"}},
    {ui::DraftFileKind::Video, {"mp4", "mov", "mkv", "avi", "webm"}},
    {ui::DraftFileKind::Text, {"txt", "csv", "log", "md"}},
    {ui::DraftFileKind::Message, {"eml"}},
}};

// The name as text, invalid UTF-8 replaced.
std::string display_name(const fs::path& p) {
  // A path ending in a slash has no last component, so the whole path is shown instead.
  const auto leaf = p.filename().string();
  return base::text::utf8_lossy_decoder(leaf.empty() ? p.string() : leaf);
}

}  // namespace

ui::DraftFileKind file_kind_of_name(std::string_view name) {
  // Only the last dot counts: "a.tar.gz" is looked up as "gz" and gives Archive.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return ui::DraftFileKind::Other;
  const auto ext = base::text::lower_full(name.substr(dot + 1));
  for (const auto& row : kKinds) {
    for (auto e : row.extensions) {
      // Without the empty test, "notes." would match the unused ninth place of the Image row.
      if (!e.empty() && e == ext) return row.kind;
    }
  }
  return ui::DraftFileKind::Other;
}

std::expected<DraftAttachment, AttachmentRefusal> check_attachment(std::string_view path_text,
                                                                   std::uint64_t attached) {
  const fs::path path{std::string(path_text)};
  const auto name = display_name(path);
  const auto refuse = [&](std::string detail) {
    return std::unexpected(AttachmentRefusal{ui::ComposerNoticeKind::AttachFailed, name, std::move(detail), 0});
  };
  // The error_code overloads turn a missing file into a refusal instead of an exception.
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) return refuse(ec.message());
  if (!fs::is_regular_file(status)) return refuse("ce n'est pas un fichier");
  const auto size = fs::file_size(path, ec);
  if (ec) return refuse(ec.message());
  {
    // Opened only to learn whether it can be read, which the status above does not tell; the block
    // closes it at once.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return refuse(std::strerror(errno != 0 ? errno : EACCES));
  }
  const std::uint64_t total = attached + size;
  // Exactly the limit still passes: 26,000,000 attached plus 214,400 is accepted, one byte more is
  // refused with total 26,214,401.
  if (total > kMaxAttachmentTotal)
    return std::unexpected(AttachmentRefusal{ui::ComposerNoticeKind::AttachmentLimit, name, {}, total});
  return DraftAttachment{name, std::string(helpers::mime_type_for_file_name(name)), path.string(), size};
}

std::string local_path_of_drop(std::string_view url) {
  constexpr std::string_view kFile = "file://";
  // Text without a scheme is taken as a path as it stands, its percent signs undecoded.
  if (!url.starts_with(kFile)) return url.find("://") == std::string_view::npos ? std::string(url) : std::string();
  url.remove_prefix(kFile.size());
  // "file://localhost/..." and "file:///...": the path starts at its slash.
  if (!url.starts_with('/')) {
    const auto slash = url.find('/');
    // A host other than localhost names no local file, so the result is empty.
    if (slash == std::string_view::npos || url.substr(0, slash) != "localhost") return {};
    url.remove_prefix(slash);
  }
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space; a cut or non-hex sequence such as "%2" at the end or
    // "%zz" is copied literally.
    if (url[i] == '%' && i + 2 < url.size()) {
      const int hi = hex_digit_value(url[i + 1]), lo = hex_digit_value(url[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += url[i];
  }
  return out;
}

}  // namespace kelv::app::composer
