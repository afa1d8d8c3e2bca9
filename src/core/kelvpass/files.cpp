#include "core/kelvpass/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/kelvpass/archive_reader.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/texts.h"
#include "base/text/neighbour_helpers.h"
#include "core/records/json_write.h"
#include "shim/unique_fd.h"

namespace kelv::core::kelvpass {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The payload data itself: for version 2 the member of the ZIP container
// that the manifest names.
Result<OpenedPayload> payload_data(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                   const OpenOptions& opts) {
  auto opened = open_any_package(file, ids, opts);
  if (!opened) return std::unexpected(opened.error());
  if (opened->info.format_version != 2) return opened;
  // The member is looked up by the name as sent, not by the shown one.
  auto header = read_v2_header(file);
  if (!header) return std::unexpected(header.error());
  auto member = zip_member(opened->data, header->header.manifest.payload.filename, opts.max_payload);
  if (!member)
    return fail_with(member_error_text(member.error(),
                                       {CoreText::Kelvpass_unreadable_zip, CoreText::Kelvpass_payload_missing, CoreText::Kelvpass_reading_payload}));
  opened->data = std::move(*member);
  return opened;
}

// The last component of a sender's path, made safe to show and to create.
std::string shown_name(std::string_view path) {
  return base::text::safe_file_name(records::utf8_lossy(path));
}

using Fd = shim::UniqueFd;

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The components of a path split at "/", without the empty and "." ones.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    auto end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(at, end - at);
    at = end + 1;
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

// The components of an entry path kept inside the folder: a leading root
// and "." parts dropped; no value when a ".." part makes it skipped.
std::optional<std::vector<std::string>> inner_parts(std::string_view path) {
  std::vector<std::string> parts;
  for (const auto part : path_components(path)) {
    if (part == "..") return std::nullopt;
    parts.emplace_back(part);
  }
  return parts;
}

// Whether a sender's path ends on a component that names a file: not
// when it is empty, only a root or "." parts, or ends in "..".
bool has_last_component(std::string_view path) {
  const auto parts = path_components(path);
  return !parts.empty() && parts.back() != "..";
}

// Opens (making it when missing) a folder under `dir` without following a
// link placed there.
std::expected<Fd, std::string> enter_folder(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(errno_text(name));
  Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return std::unexpected("trying to unpack outside of destination path: " + name);
    return std::unexpected(errno_text(name));
  }
  return fd;
}

// Writes a new file beside the target and renames it into place, so a link
// or a file planted at the target's name is replaced, never written through.
std::expected<void, std::string> replace_file(int dir, const std::string& name, std::span<const std::uint8_t> data,
                                              std::uint32_t mode, std::optional<std::int64_t> mtime) {
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    tmp = ".kelv-part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = Fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
    if (fd.get() < 0 && errno != EEXIST) return std::unexpected(errno_text(name));
  }
  if (fd.get() < 0) return std::unexpected(errno_text(name));
  std::size_t done = 0;
  while (done < data.size()) {
    const auto n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const auto e = errno_text(name);
      ::unlinkat(dir, tmp.c_str(), 0);
      return std::unexpected(e);
    }
    done += static_cast<std::size_t>(n);
  }
  if (mtime) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*mtime), 0}};
    ::futimens(fd.get(), times);
  }
  if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
    const auto e = errno_text(name);
    ::unlinkat(dir, tmp.c_str(), 0);
    return std::unexpected(e);
  }
  return {};
}

base::texts::CodedText too_many_entries() {
  return base::texts::coded(CoreText::Kelvpass_too_many_entries, std::to_string(kMaxArchiveEntries));
}

// The reason an unpacking stopped: the archive's own words, or the entry
// budget.
struct UnpackError {
  std::string text;
  bool too_many_entries = false;
};

std::expected<void, UnpackError> unpack_tar(std::span<const std::uint8_t> tar, int root, std::uint64_t max) {
  auto archive = MemoryArchive::open(tar, MemoryArchive::Format::Tar);
  if (!archive) return std::unexpected(UnpackError{archive.error()});
  std::uint64_t used = 0;
  std::uint64_t entries = 0;
  for (;;) {
    auto entry = archive->next();
    if (!entry) return std::unexpected(UnpackError{entry.error()});
    const auto& next = *entry;
    if (!next) return {};
    // Every entry counts, links and folders too: each costs a header read
    // and a folder made or walked.
    if (++entries > kMaxArchiveEntries) return std::unexpected(UnpackError{{}, true});
    const auto& e = *next;
    // Links, devices and fifos are never made.
    if (!e.regular && !e.directory) continue;
    auto parts = inner_parts(e.path);
    if (!parts || parts->empty()) continue;
    for (auto& p : *parts) p = shown_name(p);
    Fd held;
    int dir = root;
    const std::size_t folders = e.directory ? parts->size() : parts->size() - 1;
    for (std::size_t k = 0; k < folders; ++k) {
      auto next = enter_folder(dir, (*parts)[k]);
      if (!next) return std::unexpected(UnpackError{next.error()});
      held = std::move(*next);
      dir = held.get();
    }
    if (e.directory) continue;
    // The ceiling holds for the whole archive: sparse entries cannot
    // multiply it.
    auto data = archive->read_data(max - used);
    if (!data) return std::unexpected(UnpackError{data.error()});
    used += data->size();
    // No setuid, setgid or sticky bit; the owner can always read and write.
    const std::uint32_t mode = (e.mode & 0777) | 0600;
    auto written = replace_file(dir, parts->back(), *data, mode,
                                e.has_mtime ? std::optional<std::int64_t>(e.mtime) : std::nullopt);
    if (!written) return std::unexpected(UnpackError{written.error()});
  }
}

}  // namespace

Result<PackageListing> list_package_files(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                          const OpenOptions& opts) {
  auto opened = payload_data(file, ids, opts);
  if (!opened) return std::unexpected(opened.error());
  PackageListing out;
  out.info = std::move(opened->info);
  if (!out.info.is_archive) {
    out.files.push_back({out.info.filename, std::move(opened->data)});
    return out;
  }
  auto archive = MemoryArchive::open(opened->data, MemoryArchive::Format::Tar);
  if (!archive) return fail_with(base::texts::coded(CoreText::Kelvpass_unreadable_tar, archive.error()));
  std::uint64_t used = 0;
  std::uint64_t entries = 0;
  for (;;) {
    auto entry = archive->next();
    if (!entry) {
      if (entry.error() == "no path") return fail_with(tar_path_failed(entry.error()));
      return fail_with(tar_entry_failed(entry.error()));
    }
    const auto& e = *entry;
    if (!e) break;
    if (++entries > kMaxArchiveEntries) return fail_with(too_many_entries());
    if (!e->regular) continue;
    // One ceiling for all the entries together.
    auto data = archive->read_data(opts.max_payload - used);
    if (!data) return fail_with(tar_entry_read_failed(data.error()));
    used += data->size();
    out.files.push_back({shown_name(e->path), std::move(*data)});
  }
  return out;
}

Result<PackageInfo> extract_package_to_folder(std::span<const std::uint8_t> file, const std::filesystem::path& folder,
                                              const LocalIdentities& ids, const OpenOptions& opts) {
  auto opened = payload_data(file, ids, opts);
  if (!opened) return std::unexpected(opened.error());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail_with(base::texts::coded(CoreText::Kelvpass_creating_the_folder, ec.message()));
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return fail_with(base::texts::coded(CoreText::Kelvpass_creating_the_folder, std::strerror(errno)));

  if (opened->info.is_archive) {
    auto done = unpack_tar(opened->data, root.get(), opts.max_payload);
    if (!done && done.error().too_many_entries) return fail_with(too_many_entries());
    if (!done) return fail_with(base::texts::coded(CoreText::Kelvpass_tar_extraction, done.error().text));
    return std::move(opened->info);
  }
  // A name that ends on no file (empty, "..", or a root) names nothing to
  // write; any other is written under its safe last component, the shown
  // name.
  if (!has_last_component(opened->sent_filename))
    return fail_with(base::texts::coded(CoreText::Kelvpass_writing_file, CoreText::Kelvpass_the_name_sent_names_no_file));
  auto written = replace_file(root.get(), opened->info.filename, opened->data, 0644, std::nullopt);
  if (!written) return fail_with(base::texts::coded(CoreText::Kelvpass_writing_file, written.error()));
  return std::move(opened->info);
}

ContentType content_type_for_name(std::string_view name) {
  const auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTable[] = {
      {"c", "text/plain"},         {"h", "text/plain"},          {"rs", "text/plain"},      {"js", "text/plain"},
      {"ts", "text/plain"},        {"py", "text/plain"},         {"go", "text/plain"},      {"sh", "text/plain"},
      {"txt", "text/plain"},       {"log", "text/plain"},        {"cpp", "text/plain"},     {"yml", "text/plain"},
      {"ini", "text/plain"},       {"text", "text/plain"},       {"java", "text/plain"},    {"toml", "text/plain"},
      {"yaml", "text/plain"},      {"md", "text/markdown"},      {"markdown", "text/markdown"},
      {"htm", "text/html"},        {"html", "text/html"},        {"csv", "text/csv"},       {"xml", "text/xml"},
      {"json", "application/json"}, {"pdf", "application/pdf"}, {"png", "image/png"},      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"gif", "image/gif"},         {"bmp", "image/bmp"},      {"webp", "image/webp"},
      {"svg", "image/svg+xml"}};
  for (const auto& r : kTable)
    if (r.ext == ext) return {r.type, true};
  return {"application/octet-stream", false};
}

}  // namespace kelv::core::kelvpass
