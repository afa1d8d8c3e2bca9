// The typed reading of a received message. GMime parses (a plain
// single-part message, most of the mail there is, is read directly with
// the same result: direct.h); this layer copies what the analyses read
// into plain owning records: a flat part list (root
// first, document order), the text-body, HTML-body and attachment index
// lists, nested messages, top-level headers with their raw values, and the
// address, subject, identifier and date readings. Nothing of GMime leaks out.
//
// Damaged mail is read as a careful reader reads it: the structural repairs
// of repair.h come first; runs of encoded words are joined before decoding;
// the first Content-Type decides, a type without subtype or that cannot be
// read falls back (text/plain, or a file when it is named); a multipart
// without parts whose boundary is missing or never occurs is one text part;
// text bodies are decoded in their charset with U+FFFD for invalid bytes.
//
// Limits: input size, part count, nesting depth and the bytes copied out are
// bounded; past the depth limit a nested message stays raw bytes, past the
// part limit the remaining parts are left out, past the byte budget bodies
// stay empty; each sets `truncated`.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/mail/mime/date.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::mime {

struct Param {
  std::string name;  // ASCII lower-cased
  std::string value; // decoded (RFC 2231 / RFC 2047), UTF-8
};

const std::string* find_param(const std::vector<Param>& params KELV_LIFETIMEBOUND, std::string_view name);

struct ContentType {
  // As written; "text"/"plain" for "text" alone and for a type that cannot
  // be read, "application"/"octet-stream" for one that names a file. No
  // subtype for another type written without one.
  std::string type;
  std::optional<std::string> subtype;
  std::vector<Param> params;
  const std::string* param(std::string_view n) const KELV_LIFETIMEBOUND { return find_param(params, n); }
  bool is(std::string_view t, std::string_view s) const;  // ASCII case-insensitive
};

struct ContentDisposition {
  std::string type;
  std::vector<Param> params;
  const std::string* param(std::string_view n) const KELV_LIFETIMEBOUND { return find_param(params, n); }
};

struct RawHeader {
  std::string name;
  std::string raw_value;  // as received, folding kept, no decoding
};

struct AddressItem {
  std::optional<std::string> name;
  std::optional<std::string> addr;
  bool group = false;
  std::vector<AddressItem> members;  // of a group
};
// Every mailbox, group members in place of their group.
std::vector<AddressItem> flatten_addresses(const std::vector<AddressItem>& list);

enum class BodyKind { Text, Html, Binary, Message, Multipart };

struct ParsedMessage;

struct Part {
  std::vector<RawHeader> headers;
  std::optional<ContentType> content_type;        // none without the header
  std::optional<ContentDisposition> disposition;  // none without the header
  std::vector<std::string> content_ids;           // raw values, in order
  BodyKind kind = BodyKind::Binary;
  // Text/Html: the decoded text in UTF-8; Binary: the decoded bytes;
  // Message: the raw bytes of the attached message; Multipart: empty.
  std::string body;
  std::shared_ptr<const ParsedMessage> message;  // Message parts
  std::vector<std::size_t> children;             // Multipart parts
};

struct ParsedMessage {
  std::vector<Part> parts;  // parts[0] is the root
  std::vector<std::size_t> text_body, html_body, attachments;
  std::string raw_header_block;  // the top-level header block as received
  std::vector<AddressItem> from, sender, reply_to, to, cc, bcc;
  std::optional<std::string> subject;     // decoded
  std::optional<std::string> message_id;  // without angle brackets
  std::optional<std::string> date_raw;
  std::optional<MailDate> date;
  std::vector<std::string> in_reply_to;  // ids without angle brackets
  std::vector<std::string> references;
  bool truncated = false;

  const std::vector<RawHeader>& headers() const KELV_LIFETIMEBOUND;
  const Part* part(std::size_t i) const KELV_LIFETIMEBOUND { return i < parts.size() ? &parts[i] : nullptr; }
  // The first top-level header of that name, ASCII case-insensitively.
  const RawHeader* header(std::string_view name) const KELV_LIFETIMEBOUND;
  // The References chain as received: the first References header,
  // unfolded (lines joined by one space), or "" without one. The list form
  // is `references`.
  std::string references_text() const;
  // Every top-level header of that name read as an address list (the
  // first one that gives addresses).
  std::vector<AddressItem> header_addresses(std::string_view name) const;
};

struct ParseLimits {
  std::size_t max_bytes = 256u << 20;
  std::size_t max_parts = 10000;
  std::size_t max_depth = 32;  // nested messages and multiparts together
  // Bytes all decoded bodies and nested messages may hold together; 0 means
  // four times the input plus 64 MiB.
  std::size_t max_copied_bytes = 0;
};

// Errors: Parse "message trop grand" past max_bytes, "message trop imbriqué"
// for structures deeper than the parser can walk safely, "message illisible"
// when GMime cannot read a header block.
Result<std::shared_ptr<const ParsedMessage>> parse_message(std::string_view bytes, const ParseLimits& limits = {});
// The same reading with every message going through GMime's parse tree.
// parse_message reads plain single-part messages without that tree; the
// two must give the same result for every input, which the tests check
// with this one.
Result<std::shared_ptr<const ParsedMessage>> parse_message_through_gmime(std::string_view bytes,
                                                                         const ParseLimits& limits = {});

// A header value read as an RFC 5322 address list.
std::vector<AddressItem> parse_address_list(std::string_view raw_value);
// The same reading by GMime's address parser for every list: lists of plain
// mailboxes are read without it, with the same result (the tests check).
std::vector<AddressItem> parse_address_list_through_gmime(std::string_view raw_value);
// Message-IDs of an In-Reply-To or References value, without brackets.
std::vector<std::string> parse_message_ids(std::string_view raw_value);
// The same reading by GMime for every value: lists of plain ids are read
// without it, with the same result (the tests check).
std::vector<std::string> parse_message_ids_through_gmime(std::string_view raw_value);

// The plain-text form of an HTML body: only the text a reader of the page
// sees, as lines (base::text::html_visible_lines, the extraction the index reads).
std::string html_to_text(std::string_view html);

}  // namespace kelv::core::mail::mime
