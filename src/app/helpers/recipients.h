// Recipient lists of the composer and the reader: bare addresses of
// recipient texts ("Name <addr>" or a bare address), labels, the splitting
// of typed recipient fields and the comparisons of a reply to all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records/mail.h"

namespace kelv::app::helpers {

// Display name (unquoted) and address of one recipient text.
core::records::EmailAddress parse_recipient(std::string_view text);
std::string recipient_address(std::string_view text);

// The addresses of `addresses` that are not a bare address of `recipients`,
// in order.
std::vector<std::string> addresses_not_in_recipients(const std::vector<std::string>& addresses,
                                                     const std::vector<std::string>& recipients);
// The candidate (0 for `first`, i + 1 for others[i]) whose recipients leave
// the fewest of `addresses` out; the earlier one on equal counts.
std::size_t fewest_missing_recipients(const std::vector<std::string>& first,
                                      const std::vector<std::vector<std::string>>& others,
                                      const std::vector<std::string>& addresses);
// True at the first recipient of to, cc, bcc whose bare address equals an
// own address byte for byte.
bool addressed_to_self(const std::vector<std::vector<std::string>>& recipient_lists,
                       const std::vector<std::string>& own_addresses);
// False for no address; otherwise whether every address is a bare address
// of `covered`.
bool recipients_covered(const std::vector<std::string>& addresses, const std::vector<std::string>& covered);

// The texts of `a` equal (byte for byte) to some text of `b`, in the order
// of `a`, duplicates kept.
std::vector<std::string> strings_in_list(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The display name when not empty, else the address, one per recipient.
std::vector<std::string> recipient_labels(const std::vector<std::string>& recipients);
// The bare addresses that contain "@".
std::vector<std::string> valid_recipient_addresses(const std::vector<std::string>& recipients);

// A typed recipient field cut at white space, "," and ";", each piece
// without its surrounding angle brackets; empty pieces dropped.
std::vector<std::string> address_tokens(std::string_view text);
// Each element trimmed and stripped of leading "<" and trailing ">";
// empty ones dropped.
std::vector<std::string> clean_address_list(const std::vector<std::string>& addresses);
// The trimmed, non-empty pieces of `text` cut at `separator`.
std::vector<std::string> split_list_items(std::string_view text, char separator);
// The addresses as a header line lists them, joined with ", ": each as
// "Name <address>" with its name trimmed, or the address alone when the
// name is missing or blank.
std::string joined_address_labels(const std::vector<core::records::EmailAddress>& addresses);

}  // namespace kelv::app::helpers
