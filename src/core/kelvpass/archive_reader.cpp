/*
 * Reads archives from memory through libarchive, one entry at a time and forward only. An archive
 * is opened for one format, then next() steps to an entry's header and read_data() takes that
 * entry's content before the following next(). zip_member() runs this sequence to fetch one named
 * member and marks which stage failed, and member_error_text() turns that mark into the caller's
 * wording.
 */
#include "core/kelvpass/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

namespace kelv::core::kelvpass {

namespace {
// libarchive may have no text for a failure and then returns null, which must not reach the
// std::string constructor.
std::string error_of(::archive* a) {
  const char* e = archive_error_string(a);
  return e ? e : "archive error";
}
}  // namespace

void MemoryArchive::Free::operator()(::archive* a) const { archive_read_free(a); }

std::expected<MemoryArchive, std::string> MemoryArchive::open(std::span<const std::uint8_t> bytes, Format format) {
  MemoryArchive m;
  m.a_.reset(archive_read_new());
  if (!m.a_) return std::unexpected("out of memory");
  if (format == Format::Tar)
    archive_read_support_format_tar(m.a_.get());
  else
    archive_read_support_format_zip(m.a_.get());
  // libarchive reads from the caller's buffer without copying it, so `bytes` must outlive the
  // returned MemoryArchive.
  if (archive_read_open_memory(m.a_.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return std::unexpected(error_of(m.a_.get()));
  return m;
}

std::expected<std::optional<ArchiveEntry>, std::string> MemoryArchive::next() {
  ::archive_entry* e = nullptr;
  const int r = archive_read_next_header(a_.get(), &e);
  if (r == ARCHIVE_EOF) return std::optional<ArchiveEntry>{};
  // A warning still leaves a usable header, so the entry is kept; other results end the reading.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::unexpected(error_of(a_.get()));
  ArchiveEntry out;
  const char* path = archive_entry_pathname_utf8(e);
  // The UTF-8 form is null when the stored name cannot be converted; the raw name is then used, so
  // `path` is not certain to be valid UTF-8.
  if (!path) path = archive_entry_pathname(e);
  if (!path) return std::unexpected("no path");
  out.path = path;
  const auto type = archive_entry_filetype(e);
  out.regular = type == AE_IFREG;
  out.directory = type == AE_IFDIR;
  out.mode = static_cast<std::uint32_t>(archive_entry_perm(e));
  out.has_mtime = archive_entry_mtime_is_set(e) != 0;
  out.mtime = archive_entry_mtime(e);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> MemoryArchive::read_data(std::uint64_t max) {
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    const auto n = archive_read_data(a_.get(), buf, sizeof buf);
    if (n < 0) return std::unexpected(error_of(a_.get()));
    if (n == 0) return out;
    // Checked before the append, so `out` never grows past `max`; exactly `max` bytes pass. With
    // max 100000 and an entry of 105536 bytes, the first 65536 are kept and the next 40000 give
    // the error.
    if (out.size() + static_cast<std::uint64_t>(n) > max) return std::unexpected("entry larger than the permitted size");
    out.insert(out.end(), buf, buf + n);
  }
}

base::texts::CodedText member_error_text(const MemberError& e, const MemberWords& w) {
  const CoreText text = e.fault == MemberFault::Open ? w.open : e.fault == MemberFault::Missing ? w.missing : w.read;
  return base::texts::coded(text, e.text);
}

// Scans from the start, so of several members with the same name the first one wins. A damaged
// header met before the match is reported as Open, not as Missing.
std::expected<std::vector<std::uint8_t>, MemberError> zip_member(std::span<const std::uint8_t> zip,
                                                                 std::string_view name, std::uint64_t max) {
  auto a = MemoryArchive::open(zip, MemoryArchive::Format::Zip);
  if (!a) return std::unexpected(MemberError{MemberFault::Open, a.error()});
  for (;;) {
    auto e = a->next();
    if (!e) return std::unexpected(MemberError{MemberFault::Open, e.error()});
    const auto& member = *e;
    if (!member) return std::unexpected(MemberError{MemberFault::Missing, std::string(name)});
    if (member->path != name) continue;
    auto data = a->read_data(max);
    if (!data) return std::unexpected(MemberError{MemberFault::Read, data.error()});
    return std::move(*data);
  }
}

}  // namespace kelv::core::kelvpass
