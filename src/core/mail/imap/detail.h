// Message details from raw bytes: the one conversion of a fetched, stored or
// POP3-read message into the reader's MailDetail, and the download of whole
// messages of one folder for the cache.
//
// The MIME layer parses and extracts bodies and attachments; the security
// reader tells signed and encrypted structures apart. Sender, recipients,
// subject, date, identifiers, receipt address, reaction and header facts
// always come from the outer message; bodies and attachments from the inner
// one when the security reader unwrapped one that parses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/protocol/fetch_item.h"
#include "core/mail/mime/parsed.h"
#include "core/records/account.h"
#include "core/records/message.h"

namespace kelv::core::mail::imap {

// "parse échoué" / "parse failed" / "Analyse fehlgeschlagen" (Parse).
CoreError detail_parse_error();

// Reader's detail; every attachment carries its content.
Result<records::MailDetail> parse_email_detail(std::uint32_t uid, std::string_view folder, std::string_view raw,
                                               bool seen, bool flagged);

struct FullBodyOptions {
  ConnectOptions connect;
  std::chrono::milliseconds select{30000}, fetch{120000}, logout{5000};
};

// The account's IMAP target (user = the account's address), with the
// certificate the user pinned for it, if any.
ImapTarget imap_target_of(const records::Account& account);

// Whole messages by UID for the cache: BODY.PEEK[] (nothing is marked
// read), only image attachments carry their content. Items without UID or
// body and messages that do not parse are skipped; a connection, SELECT,
// FETCH or response error fails the whole call.
boost::asio::awaitable<Result<std::vector<records::MailDetail>>> fetch_full_bodies(
    ImapTarget target, SessionCredential credential, std::string folder, std::vector<std::uint32_t> uids,
    FullBodyOptions options = {});
// The same, each message parsed and handed to `on_message` as its answer
// arrives (the whole answer is never held), in commands that keep each line
// within the server's limit. A refused command or an unreadable answer
// fails the call after the messages already handed over; when
// `on_message` returns an error, the fetch stops with it.
boost::asio::awaitable<Result<void>> fetch_full_bodies_each(
    ImapTarget target, SessionCredential credential, std::string folder, std::vector<std::uint32_t> uids,
    std::function<Result<void>(records::MailDetail&&)> on_message, FullBodyOptions options = {});

// The same on a session that already has the folder selected (it stays
// open for the caller).
boost::asio::awaitable<Result<void>> fetch_full_bodies_on(
    ImapClient& session, std::string_view folder, std::span<const std::uint32_t> uids,
    const std::function<Result<void>(records::MailDetail&&)>& on_message, std::chrono::milliseconds timeout);

// A message fetched whole with its list row (kWholeWithListAttributes):
// the row as the list fetch with preview builds it, and the detail as
// fetch_full_bodies_on gives it (nothing when the message does not parse).
// `row` is nothing when the row could not be cut from the message
// (add_list_sections); the caller asks the server for it.
struct WholeWithRow {
  std::uint32_t uid = 0;
  std::optional<records::MailListItem> row;
  std::optional<records::MailDetail> detail;
};

// fetch_full_bodies_on, with the row of each message built from the same
// answer on the worker that parses it: the list's header fields and
// preview are not read a second time.
boost::asio::awaitable<Result<void>> fetch_whole_with_rows_on(
    ImapClient& session, std::string_view folder, std::span<const std::uint32_t> uids,
    const std::function<Result<void>(WholeWithRow&&)>& on_message, std::chrono::milliseconds timeout);

// The detail of one fetched message, with the flag marks of its item
// (seen, flagged, $MDNSent, answered, forwarded); nothing when the item has
// no UID (or 0), no body, or a body that does not parse.
std::optional<records::MailDetail> detail_from_fetched(std::string_view folder, const FetchItem& item);

// Pieces of the conversion.
std::optional<std::string> receipt_to(const mime::ParsedMessage& m);
std::vector<std::string> references_of(const mime::ParsedMessage& m);
records::EmailAddress email_address_of(const mime::AddressItem& a);
// One entry per mailbox of an address header (group members in place of
// their group).
std::vector<records::EmailAddress> message_addresses(const std::vector<mime::AddressItem>& header);
// The read-receipt keyword: a keyword (never a system flag) equal to
// `keyword`, ASCII case ignored.
inline constexpr std::string_view kMdnSentKeyword = "$MDNSent";
bool has_mdn_sent_keyword(const std::vector<std::string>& flags, std::string_view keyword = kMdnSentKeyword);
// Whether the FLAGS of a fetched message carry the read-receipt keyword.
bool has_mdn_sent_flag(const FetchItem& item);
std::pair<bool, bool> answered_forwarded_flags(const FetchItem& item);

// Turns SVG images into bitmaps: (mime, bytes) of the bitmap, nothing on
// failure.
using SvgRasterizer = std::function<std::optional<std::pair<std::string, std::string>>(std::string_view svg)>;
void set_svg_rasterizer(SvgRasterizer r);
// An SVG (as the rasteriser detects one: by its type or its first bytes)
// referenced by a content id becomes a bitmap (no content when that
// fails or no rasteriser is installed); any other SVG keeps no content:
// SVG may carry scripts and is never shown as it came.
void rasterize_inline_svgs(std::vector<records::Attachment>& attachments);
void rasterize_inline_svgs(std::vector<records::Attachment>& attachments, const SvgRasterizer& rasterizer);

// The HTML form a parser makes of a text body: escaped, in <html><body>.
std::string synthesized_html(std::string_view text);
void drop_synthesized_html(std::optional<std::string>& body_text, std::optional<std::string>& body_html,
                           std::vector<records::Attachment>& attachments);

}  // namespace kelv::core::mail::imap
