// Pure helpers that other mail areas call: certificate fingerprints, emoji tokens, read-receipt
// reports, file names and MIME types, folder roles, TNEF parts, public
// hosts and compact JSON arrays. None fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/header_fields.h"

namespace kelv::base::text {

// Two upper-case hex digits per byte joined by ":".
std::string cert_fingerprint_text(std::string_view bytes);
bool is_emoji_token(std::string_view token);
bool is_disposition_notification(std::string_view raw_headers);
bool is_disposition_notification(const HeaderFields& headers);
std::string eml_file_name(const std::optional<std::string>& subject);
std::string mime_from_file_name(std::string_view file_name);
// A file name from a message that is safe to create and to show: its last
// path segment, without controls or format characters (bidirectional
// overrides and isolates, zero-width characters), trimmed; "attachment"
// when nothing usable is left.
std::string safe_file_name(std::string_view name);
// "inbox", "sent", "drafts", "trash", "spam", "archive" or "other".
std::string folder_role_by_name(std::string_view name);
bool is_tnef_attachment(std::string_view file_name, std::string_view mime_type);
// False for loopback, private, link-local, shared, multicast, unspecified
// and broadcast addresses (IPv4, IPv6 and IPv4-mapped IPv6) and for local
// names (no dot, "localhost", ".localhost", ".local", ".internal").
bool is_public_host(std::string_view host);
void write_json_string_array(const std::vector<std::string>& texts, std::string& out);

}  // namespace kelv::base::text

namespace kelv::base::text {

// A parsed Content-Type as the MIME parser gives it.
struct ContentTypeView {
  std::string type;
  std::string subtype;  // empty when missing
  std::vector<std::pair<std::string, std::string>> params;
};

// The Content-Type value written for an attachment taken from a parsed
// message: "type/subtype" lower-cased ("octet-stream" without a subtype),
// "; charset=utf-8" when the body is handed on as decoded text, then the
// other parameters in order under lower-cased names. Left out: "name" (the
// file name travels in Content-Disposition), "charset" after the flag's
// one, names with anything but letters, digits, "-", "." and "_", and
// values holding a control character or a non-ASCII byte. A value that is
// empty or holds a space or an RFC 2045 special is quoted.
std::string content_type_value(const ContentTypeView& content_type, bool decoded_text);

}  // namespace kelv::base::text
