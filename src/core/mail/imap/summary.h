// Message-list rows from FETCH items: the two attribute lists the list
// fetches send, the row fields taken from flags, envelope, header section
// and body structure, and the preview cut from the first 1024 bytes of
// part 1.
//
// Header texts (RFC 2047 words), charsets and HTML previews go through the
// text foundations' decoders; the kind comes from the message analysis'
// classifiers over the header section and the body structure; the
// category from the inbox category heuristic over the header section, the
// sender and the subject (absent without a header section).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/mail/imap/protocol/bodystructure.h"
#include "core/mail/imap/protocol/fetch_item.h"
#include "core/records/message.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::imap {

extern const std::string_view kListAttributes;         // without preview
extern const std::string_view kListAttributesPreview;  // with BODY.PEEK[1]<0.1024>

// What a FETCH of a whole message asks besides it (flags and structure) so
// that its list row can be built without a second reading: the envelope,
// header fields and preview that kListAttributesPreview asks for are cut
// from the message itself.
extern const std::string_view kWholeWithListAttributes;

// Adds to an item fetched with kWholeWithListAttributes what
// kListAttributesPreview would have brought: the header fields of its list
// (in the message's order, each with its continuation lines, then a blank
// line), the first 1024 bytes of part 1, and the envelope fields a row
// reads (date, subject, first sender, In-Reply-To, Message-ID). False when
// the message's shape leaves part 1's place or the envelope in doubt (no
// blank line after a header, an encapsulated message at the top, a part
// whose length disagrees with the structure, boundaries that contain each
// other, 8-bit or repeated envelope fields, a sender with comments, groups
// or several addresses): the caller then asks the server for that row.
bool add_list_sections(FetchItem& item);

// "receipt", "reaction", "calendar-reply", "dsn", "autoreply" or nothing;
// nothing without a header section.
std::optional<std::string> message_kind(const FetchItem& item, const std::optional<std::string>& sender,
                                        const std::optional<std::string>& subject);
records::MailListItem summary_from_fetch(std::string_view folder, const FetchItem& item);
// summary_from_fetch, then the snippet and hasAttachments steps.
records::MailListItem list_row_from_fetch(std::string_view folder, const FetchItem& item);
// list_row_from_fetch of each item.
std::vector<records::MailListItem> summaries_from_fetches(std::string_view folder, const std::vector<FetchItem>& items);

std::optional<std::string> snippet_from_fetch(std::string_view first_part, const BodyStructure* structure);
// A part below whose disposition is "attachment": a file of the sender.
// The envelope of a secured message (an S/MIME body, the parts of a
// multipart/encrypted, the signature of a multipart/signed) is none.
bool has_attachment_part(const BodyStructure& b);
// A header block read once, for the rows built from it: per field name
// (ASCII case-insensitive) the values of all its fields joined, each line
// trimmed and continuation lines added after one space. Each lookup is one
// hash probe instead of a pass over the block.
class HeaderIndex {
 public:
  explicit HeaderIndex(std::string_view header_block);
  // "" when absent.
  const std::string& value(std::string_view name) const KELV_LIFETIMEBOUND;

 private:
  std::unordered_map<std::string, std::string> fields_;
};
// One lookup without keeping the index.
std::string header_value(std::string_view header_block, std::string_view name);
std::vector<std::string> collect_message_ids(std::string_view text);
// "high", "low" or nothing from Importance, Priority and X-Priority.
std::optional<std::string> priority_from_headers(std::string_view importance, std::string_view priority,
                                                 std::string_view x_priority);

// Pieces exposed for their tests.
std::string lossy_utf8(std::string_view bytes);
std::string decode_header_words(std::string_view raw);
std::string decode_charset_text(std::string_view bytes, std::string_view charset);
std::optional<std::string> snippet_from_part(std::string_view bytes, std::string_view transfer_encoding, bool is_html,
                                             std::string_view charset);

}  // namespace kelv::core::mail::imap
