// The files of a received message as the reader handles them: which
// attachments its list shows, which types open without asking, the kind and
// size shown on a row, and the private copy handed to the desktop's opener.
//
// Opened copies live in a directory of their own made by mkdtemp (mode 0700)
// under the system temporary directory, named "kelvaran-pj-<pid>-XXXXXX"; the
// file inside has a sanitised name and mode 0600, never an execute bit. Only
// types on an allow-list open at once; any other type asks the user first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/message.h"

namespace kelv::app::attachments {

inline constexpr std::string_view kCopyPrefix = "kelvaran-pj-";
// Leftover copies older than this are swept at start-up.
inline constexpr std::chrono::seconds kLeftoverAge{21600};

// The content ids an HTML body shows ("cid:…"), lower case, without angle
// brackets: one pass over the body, without a copy of it.
std::set<std::string> inline_content_ids(std::string_view html);
// Those of a message's HTML body, read only when one of its attachments has
// a content id (the only ones the body can show), and once per body: the
// ids of the last few bodies read are kept by the body's identity, so that
// the many calls for one message (every update of its card) read it once.
std::set<std::string> message_inline_content_ids(const core::records::MailDetail& detail);

// The indices, ascending, of the attachments the list shows: not an image
// the HTML body shows by its content id, not the invitation's calendar file,
// not a secure-transfer package, not a part of a secured message's
// envelope (core/records/secured_parts.h). The first form takes the body's
// content ids read already (on a worker, for a large body).
std::vector<std::size_t> visible_attachment_indices(const core::records::MailDetail& detail,
                                                    const std::set<std::string>& inline_ids);
std::vector<std::size_t> visible_attachment_indices(const core::records::MailDetail& detail);
// One attachment of that list: `inline_ids` holds the content ids the body
// shows (lower case, without angle brackets); `has_invitation` tells that
// the message carries a calendar invitation, whose file the card shows.
bool is_listed_attachment(const core::records::Attachment& attachment, const std::set<std::string>& inline_ids,
                          bool has_invitation);

// Whether a file of this name opens with the desktop's application without
// asking: its extension (lower-cased, after the last '.') is on the list of
// documents, pictures, sound, video and archives. Programs, scripts, web
// pages and unknown types ask first.
bool opens_without_asking(std::string_view name);
// A file that must be saved before it is opened (programs, scripts,
// installers, desktop launchers): its extension, after the last '.' and
// lower-cased, is on that list. Opening one is refused outright.
bool is_risky_file_type(std::string_view name);

// A message attached to a mail (message/rfc822 or message/global, or a file
// named ".eml"): the program shows it in a message window of its own rather
// than handing it to another one.
bool is_attached_message(const core::records::Attachment& attachment);

// 1 PDF, 2 image, 3 document, 4 spreadsheet, 5 presentation, 6 archive,
// 7 audio, 8 video, 9 text, 10 invitation, 0 any other file.
int attachment_kind(std::string_view name, std::string_view mime);
// Only PDF files have the in-program viewer.
bool is_previewable(std::string_view name, std::string_view mime);

// Standard Base64 after trimming surrounding white space; line breaks inside
// (as MIME writes them) are dropped first.
std::expected<std::vector<std::uint8_t>, std::string> decode_attachment(std::string_view base64);

// Starts the desktop's opener on a path; the error's text when it could not
// be started.
using Opener = std::function<std::optional<std::string>(const std::string& path)>;
// "xdg-open" with the path as its only argument, not waited for.
std::optional<std::string> start_desktop_opener(const std::string& path);

// Writes the bytes to a new private copy under `temp_root` and starts the
// opener on it; the path of the copy, or the error's text.
std::expected<std::string, std::string> open_bytes_externally(std::string_view name,
                                                              std::span<const std::uint8_t> bytes,
                                                              const std::filesystem::path& temp_root,
                                                              const Opener& opener);
// The private copy alone (without the opener): the file of the name made
// safe in a new 0700 directory "kelvaran-pj-<pid>-<nanoseconds of now>";
// the creation error's text when that directory already exists.
std::expected<std::string, std::string> write_private_copy(
    std::string_view name, std::span<const std::uint8_t> bytes, const std::filesystem::path& temp_root,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Removes the copies left by earlier runs: entries under `temp_root` named
// with the prefix, owned by this user, last changed more than six hours
// before `now`, and not made by this process (`own_pid`). Links are never
// followed; every error is skipped. Returns how many were removed.
std::size_t sweep_leftover_copies(const std::filesystem::path& temp_root, std::chrono::system_clock::time_point now,
                                  pid_t own_pid);

// The system temporary directory ($TMPDIR, else /tmp).
std::filesystem::path system_temp_root();

}  // namespace kelv::app::attachments
