/*
 * Turns fetched or stored lists into the reduced lists that commands work on. The functions share
 * no state and keep the input order. Entries that do not fit are mostly left out without an error,
 * so a result can be shorter than its input.
 */
#include "core/collections/command_lists.h"

#include "core/commands/rules/blocked_senders.h"
#include "base/text/header_text.h"
#include "base/text/values.h"
#include "base/text/unicode.h"
#include "core/storage/features/contacts.h"

namespace kelv::core::collections {

// Returns a copy of the first match; ASCII letter case is ignored.
std::optional<ReactionRecord> reaction_by_sender(const std::vector<ReactionRecord>& reactions,
                                                 std::string_view address) {
  for (const auto& r : reactions) {
    if (base::text::ascii_iequals(r.fromAddr, address)) return r;
  }
  return std::nullopt;
}

std::vector<ConversationBody> conversation_bodies(const std::vector<mail::imap::FetchItem>& items) {
  std::vector<ConversationBody> out;
  for (const auto& item : items) {
    const std::string* raw = item.whole_message();
    // An item needs both a UID and the whole message; the pointer is null without the latter and
    // is dereferenced below.
    if (!item.uid || !raw) continue;
    out.push_back({*raw, *item.uid, item.has_flag("\\Seen"), item.has_flag("\\Flagged")});
  }
  return out;
}

std::vector<std::string> valid_blocked_addresses(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    // The normalised form is stored, not the entry as typed. Duplicates are kept.
    if (auto a = commands::rules::normalize_valid_address(e)) out.push_back(std::move(*a));
  }
  return out;
}

std::vector<records::EmailAddress> outgoing_recipients(const records::NewEmail& email) {
  std::vector<records::EmailAddress> out;
  out.reserve(email.to.size() + email.cc.size() + email.bcc.size());
  // The order is to, cc, bcc, and someone named in two of them appears twice.
  for (const auto* list : {&email.to, &email.cc, &email.bcc}) {
    for (const auto& r : *list) out.push_back(storage::parse_address_text(r));
  }
  return out;
}

std::vector<std::string> receipt_recipients(const std::vector<records::EmailAddress>& recipients) {
  std::vector<std::string> out;
  out.reserve(recipients.size());
  // Trimmed and lowercased so that differently written forms of an address compare equal; an empty
  // address stays in as an empty string, so positions match the input.
  for (const auto& r : recipients) out.push_back(base::text::lower_full(base::text::trim_unicode_space(r.addr)));
  return out;
}

std::vector<MailingList> lists_from_service(const nlohmann::json& items) {
  std::vector<MailingList> out;
  // Iterating a JSON object would visit its values, so anything but an array is turned away first.
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    if (auto l = base::text::list_identity_from_json(item)) out.push_back(std::move(*l));
  }
  return out;
}

std::vector<MailingList> lists_for_address(const std::vector<MailingList>& lists, std::string_view address) {
  return lists_for_address(lists, address, [](const MailingList& l) -> const std::string& { return l.command_address; });
}

// The pointers refer into `items`, which must outlive the result and stay unmodified.
std::vector<const nlohmann::json*> subscribers_to_send(const nlohmann::json& items, const std::set<std::string>& done) {
  std::vector<const nlohmann::json*> out;
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    const auto it = item.find("id");
    // The order of the tests matters: the string is read after its presence and type are known. An
    // id in `done` is skipped, as is an entry without a string id.
    if (it == item.end() || !it->is_string() || done.contains(it->get<std::string>())) continue;
    out.push_back(&item);
  }
  return out;
}

}  // namespace kelv::core::collections
