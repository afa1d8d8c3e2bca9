#include "app/attachments/attachment_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "app/helpers/body_identity.h"
#include "app/helpers/file_names.h"
#include "app/helpers/trim.h"
#include "base/text/unicode.h"
#include "base/text/base64.h"
#include "core/records/secured_parts.h"
#include "core/storage/cache/mail_extras.h"
#include "shim/log.h"

namespace kelv::app::attachments {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return base::text::lower_full(name.substr(dot + 1));
}

bool ends_with(std::string_view s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The content ids of the last bodies read, by the body's identity: the
// reader asks for a message's list of files at every update of its card.
struct ReadIds {
  std::size_t body = 0;
  std::set<std::string> ids;
};
constexpr std::size_t kBodiesRemembered = 8;
std::mutex g_read_mutex;
std::deque<ReadIds>& read_ids() {
  static std::deque<ReadIds> kept;
  return kept;
}

bool carries_content_ids(const core::records::MailDetail& detail) {
  return detail.bodyHtml && std::ranges::any_of(detail.attachments, [](const auto& a) { return a.contentId.has_value(); });
}

// The icon kinds in the order they are tried: a row takes the file by its
// extension or by its type, and a type is only looked at once the
// extensions of the rows above it did not match (archive.zip sent as
// image/png is a picture). A type that only says "zip" or "compressed"
// makes an archive of a file whose extension names no other kind: office
// files are zip containers and are often sent as such.
struct KindRow {
  int kind;
  std::array<std::string_view, 12> extensions;
  std::array<std::string_view, 2> mime_prefixes;
};

constexpr KindRow kKindRows[] = {
    {1, {"pdf"}, {"application/pdf"}},
    {10, {"ics"}, {"text/calendar"}},
    {2, {"jpeg", "webp", "heic", "tiff", "png", "jpg", "gif", "bmp", "svg", "tif"}, {"image/"}},
    {7, {"flac", "mp3", "wav", "ogg", "m4a", "aac"}, {"audio/"}},
    {8, {"webm", "mp4", "mov", "avi", "mkv", "m4v"}, {"video/"}},
    {6, {"zip", "rar", "tar", "tgz", "bz2", "7z", "gz", "xz"}, {}},
    {3, {"pages", "docx", "doc", "odt", "rtf"}, {}},
    {4, {"xlsx", "xls", "ods", "csv"}, {}},
    {5, {"pptx", "ppt", "odp", "key"}, {}},
    {9, {"md", "txt", "log"}, {"text/"}},
};

bool row_has_extension(const KindRow& row, std::string_view ext) {
  return !ext.empty() && std::ranges::find(row.extensions, ext) != row.extensions.end();
}

bool row_has_type(const KindRow& row, std::string_view mime) {
  return std::ranges::any_of(row.mime_prefixes, [&](std::string_view p) {
    if (p.empty()) return false;
    return p.back() == '/' ? mime.starts_with(p) : mime == p;
  });
}

// Extensions opened at once: documents, pictures, sound, video, archives and
// plain text. Everything else, programs and scripts first, asks.
constexpr std::string_view kOpenable[] = {
    "pdf",  "png",  "jpg",  "jpeg", "gif", "webp", "bmp",  "heic", "tif", "tiff", "avif", "doc",  "docx",
    "odt",  "rtf",  "epub", "xls",  "xlsx", "ods", "csv",  "ppt",  "pptx", "odp", "zip",  "tar",  "gz",
    "tgz",  "bz2",  "xz",   "7z",   "mp3", "ogg",  "oga",  "wav",  "flac", "m4a", "aac",  "opus", "mp4",
    "webm", "mkv",  "mov",  "avi",  "ogv", "m4v",  "txt",  "md",   "log",  "ics", "vcf",  "eml"};

// Programs, scripts, installers and launchers: opening one from a mail
// could run it, so it is only ever saved.
constexpr std::string_view kRisky[] = {
    "js",  "sh",  "py",  "pl",  "rb",  "exe", "bat",  "cmd",  "com",  "scr",     "msi",     "msp",     "pif",
    "lnk", "vbs", "vbe", "jse", "wsf", "wsh", "ps1",  "jar",  "run",  "php",     "reg",     "hta",     "cpl",
    "dll", "deb", "rpm", "apk", "app", "psm1", "bash", "scpt", "desktop", "command", "appimage", "workflow"};

std::string errno_text(int e) { return std::strerror(e); }

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Empties and removes the directory `name` under `parent`, never following
// a link; `depth` bounds the walk.
void remove_tree_at(int parent, const char* name, int depth) {
  if (depth > 16) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::pair<std::string, bool>> children;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    children.emplace_back(e->d_name, S_ISDIR(st.st_mode));
  }
  for (const auto& [child, is_dir] : children) {
    if (is_dir) remove_tree_at(fd, child.c_str(), depth + 1);
    else ::unlinkat(fd, child.c_str(), 0);
  }
  ::closedir(dir);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::set<std::string> inline_content_ids(std::string_view html) {
  std::set<std::string> refs;
  // Each colon of the body is looked at, the three letters before it
  // compared without regard to case: no lower-cased copy of the body.
  for (std::size_t colon = html.find(':'); colon != std::string_view::npos; colon = html.find(':', colon + 1)) {
    if (colon < 3 || lower_ascii(html[colon - 3]) != 'c' || lower_ascii(html[colon - 2]) != 'i' ||
        lower_ascii(html[colon - 1]) != 'd')
      continue;
    const std::size_t start = colon + 1;
    const auto end = html.find_first_of("\"')  <>\n\t\r,", start);
    std::string ref(helpers::trim_either_char(html.substr(start, end == std::string_view::npos ? html.npos : end - start)));
    for (char& c : ref) c = lower_ascii(c);
    refs.insert(std::move(ref));
    if (end == std::string_view::npos) break;
    colon = end - 1;
  }
  return refs;
}

std::set<std::string> message_inline_content_ids(const core::records::MailDetail& detail) {
  if (!carries_content_ids(detail) || !detail.bodyHtml.has_value()) return {};
  const std::string& html = detail.bodyHtml.value();
  const std::size_t body = helpers::body_identity(detail.bodyText, detail.bodyHtml);
  {
    std::lock_guard lock(g_read_mutex);
    for (const ReadIds& r : read_ids())
      if (r.body == body) return r.ids;
  }
  auto ids = inline_content_ids(html);
  std::lock_guard lock(g_read_mutex);
  auto& kept = read_ids();
  if (kept.size() >= kBodiesRemembered) kept.pop_front();
  kept.push_back({body, ids});
  return ids;
}

std::vector<std::size_t> visible_attachment_indices(const core::records::MailDetail& detail,
                                                    const std::set<std::string>& inline_ids) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < detail.attachments.size(); ++i) {
    if (is_listed_attachment(detail.attachments[i], inline_ids, detail.calendar.has_value()) &&
        !core::records::is_security_attachment(detail, i))
      out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> visible_attachment_indices(const core::records::MailDetail& detail) {
  return visible_attachment_indices(detail, message_inline_content_ids(detail));
}

bool is_listed_attachment(const core::records::Attachment& a, const std::set<std::string>& inline_ids,
                          bool has_invitation) {
  if (a.contentId && !inline_ids.empty() &&
      inline_ids.contains(base::text::lower_full(helpers::trim_either_char(*a.contentId))))
    return false;
  if (has_invitation && core::storage::is_calendar_attachment(a.mime, a.name)) return false;
  return !ends_with(base::text::lower_full(a.name), ".kvpf");
}

bool opens_without_asking(std::string_view name) {
  const auto ext = extension_of(name);
  if (ext.empty()) return false;
  return std::ranges::find(kOpenable, std::string_view(ext)) != std::end(kOpenable);
}

bool is_risky_file_type(std::string_view name) {
  const auto ext = extension_of(name);
  return !ext.empty() && std::ranges::find(kRisky, std::string_view(ext)) != std::end(kRisky);
}

bool is_attached_message(const core::records::Attachment& attachment) {
  if (attachment.message) return true;
  const auto mime = ascii_lower(attachment.mime);
  return mime == "message/rfc822" || mime == "message/global" || extension_of(attachment.name) == "eml";
}

int attachment_kind(std::string_view name, std::string_view mime) {
  const auto m = ascii_lower(mime);
  const auto ext = extension_of(name);
  // Row by row: a zip or compressed type makes an archive of whatever the
  // rows above did not claim, also a name whose extension a later row knows
  // (a "report.docx" sent as a zip is shown as the archive it was sent as).
  for (const auto& row : kKindRows) {
    if (row_has_extension(row, ext) || row_has_type(row, m)) return row.kind;
    if (row.kind == 6 && (m.find("zip") != std::string::npos || m.find("compressed") != std::string::npos)) return 6;
  }
  return 0;
}

bool is_previewable(std::string_view name, std::string_view mime) { return attachment_kind(name, mime) == 1; }

std::expected<std::vector<std::uint8_t>, std::string> decode_attachment(std::string_view base64) {
  std::string compact;
  compact.reserve(base64.size());
  for (char c : helpers::trim_whitespace(base64))
    if (c != '\r' && c != '\n') compact.push_back(c);
  return base::text::base64_decode(compact);
}

std::optional<std::string> start_desktop_opener(const std::string& path) {
  QProcess opener;
  opener.setProgram(QStringLiteral("xdg-open"));
  opener.setArguments({QString::fromStdString(path)});
  if (!opener.startDetached()) return opener.errorString().toStdString();
  return std::nullopt;
}

std::expected<std::string, std::string> write_private_copy(std::string_view name, std::span<const std::uint8_t> bytes,
                                                           const std::filesystem::path& temp_root,
                                                           std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::filesystem::create_directories(temp_root, ec);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // A new directory of this name or none: mkdir never takes over one that
  // is already there, whoever made it.
  const std::string pattern = (temp_root / (std::string(kCopyPrefix) + std::to_string(::getpid()) + "-" +
                                            std::to_string(nanos < 0 ? 0 : nanos)))
                                  .string();
  if (::mkdir(pattern.c_str(), 0700) != 0) return std::unexpected(errno_text(errno));
  const std::string file_name = helpers::safe_attachment_file_name(name);
  const int dir = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return std::unexpected(errno_text(errno));
  const int fd = ::openat(dir, file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int open_error = errno;
  ::close(dir);
  if (fd < 0) return std::unexpected(errno_text(open_error));
  const bool written = write_all(fd, bytes);
  const int write_error = errno;
  ::close(fd);
  if (!written) return std::unexpected(errno_text(write_error));
  return (std::filesystem::path(pattern) / file_name).string();
}

std::expected<std::string, std::string> open_bytes_externally(std::string_view name,
                                                              std::span<const std::uint8_t> bytes,
                                                              const std::filesystem::path& temp_root,
                                                              const Opener& opener) {
  auto path = write_private_copy(name, bytes, temp_root);
  if (!path) return path;
  if (auto failed = opener ? opener(*path) : start_desktop_opener(*path)) return std::unexpected(std::move(*failed));
  log::get("attachments")->info("ouverture : {}", *path);
  return path;
}

std::size_t sweep_leftover_copies(const std::filesystem::path& temp_root, std::chrono::system_clock::time_point now,
                                  pid_t own_pid) {
  const int root = ::open(temp_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return 0;
  DIR* dir = ::fdopendir(root);
  if (dir == nullptr) {
    ::close(root);
    return 0;
  }
  const std::string own = std::string(kCopyPrefix) + std::to_string(own_pid) + "-";
  const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  struct Leftover {
    std::string name;
    bool is_dir;
  };
  std::vector<Leftover> old;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(kCopyPrefix) || name.starts_with(own)) continue;
    struct stat st {};
    if (::fstatat(root, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only this user's entries: a shared temporary directory may hold
    // another user's entry of that name, which is not ours to remove.
    if (st.st_uid != ::geteuid()) continue;
    if (now_s - static_cast<long long>(st.st_mtime) <= kLeftoverAge.count()) continue;
    old.push_back({std::string(name), S_ISDIR(st.st_mode)});
  }
  // A directory goes with its content, anything else (a link included,
  // never followed) by itself.
  for (const auto& [name, is_dir] : old) {
    if (is_dir) remove_tree_at(root, name.c_str(), 0);
    else ::unlinkat(root, name.c_str(), 0);
  }
  ::closedir(dir);
  return old.size();
}

std::filesystem::path system_temp_root() {
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t == '/') return t;
  return "/tmp";
}

}  // namespace kelv::app::attachments
