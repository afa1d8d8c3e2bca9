// Command texts (without tag and line end). Every argument that comes from
// outside is checked here, before anything is sent: mailbox names and
// credentials go through quote_string; sets, flags, criteria and item lists
// must hold no line break, NUL or other control byte.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelv::core::mail::imap::cmd {

using Text = std::expected<std::string, std::string>;

Text login(std::string_view user, std::string_view password);
// "AUTHENTICATE XOAUTH2 <base64>" (SASL-IR, RFC 4959) or without the initial response.
Text authenticate(std::string_view mechanism, std::optional<std::string_view> initial_response_b64);
Text select(std::string_view mailbox);
Text examine(std::string_view mailbox);
Text status(std::string_view mailbox, std::string_view items);  // items like "(MESSAGES UNSEEN)"
Text list(std::string_view reference, std::string_view pattern);
// "LIST <reference> *": every folder, the wildcard written bare.
Text list_every(std::string_view reference);
Text create(std::string_view mailbox);
// CREATE with a special-use attribute (RFC 6154): "CREATE "x" (USE (\Archive))".
Text create_special_use(std::string_view mailbox, std::string_view attribute);
Text subscribe(std::string_view mailbox);
Text uid_search(std::string_view criteria);
Text fetch(std::string_view set, std::string_view items, bool uid);
Text uid_store(std::string_view set, std::string_view operation, std::string_view flags);  // "+FLAGS.SILENT", "(\\Seen)"
Text copy(std::string_view set, std::string_view mailbox, bool uid);
Text move(std::string_view set, std::string_view mailbox, bool uid);
Text uid_expunge(std::string_view set);
// "APPEND mailbox (flags) "date" {size}": the literal follows after the
// server's continuation.
Text append(std::string_view mailbox, std::string_view flags, std::optional<std::string_view> internal_date,
            std::uint64_t size);

// Checks used above, exposed for the raw command API.
std::expected<void, std::string> check_atom_text(std::string_view s, std::string_view what);
std::expected<void, std::string> check_sequence_set(std::string_view s);

}  // namespace kelv::core::mail::imap::cmd
