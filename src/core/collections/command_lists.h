// Reductions of the mail and list commands: the reactions and bodies of a
// conversation, the blocked senders, the recipients of a sent message, the
// S/MIME identities and the lists service's items. Input order is kept;
// items lacking what a step needs are passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text/header_text.h"
#include "core/mail/imap/protocol/fetch_item.h"
#include "base/text/values.h"
#include "core/records/account.h"
#include "core/records/mail.h"
#include "core/storage/features/reaction_views.h"
#include "shim/lifetimebound.h"

namespace kelv::core::collections {

using ReactionRecord = storage::ReactionEntry;
// The first reaction whose sender equals `address`, ASCII case ignored.
std::optional<ReactionRecord> reaction_by_sender(const std::vector<ReactionRecord>& reactions,
                                                 std::string_view address);

struct ConversationBody {
  std::string raw;
  std::uint32_t uid = 0;
  bool seen = false;
  bool flagged = false;
  bool operator==(const ConversationBody&) const = default;
};
std::vector<ConversationBody> conversation_bodies(const std::vector<mail::imap::FetchItem>& items);

std::vector<std::string> valid_blocked_addresses(const std::vector<std::string>& entries);
// to, then cc, then bcc.
std::vector<records::EmailAddress> outgoing_recipients(const records::NewEmail& email);
// Each address trimmed and lower-cased.
std::vector<std::string> receipt_recipients(const std::vector<records::EmailAddress>& recipients);

// The summaries `parse` accepts, in row order.
template <class Row, class Parse>
auto certificate_summaries(const std::vector<Row>& rows, Parse parse) {
  std::vector<typename decltype(parse(rows.front()))::value_type> out;
  for (const auto& row : rows) {
    if (auto s = parse(row)) out.push_back(std::move(*s));
  }
  return out;
}

using MailingList = base::text::ListIdentity;
// Items with the four string members "id", "slug", "name" and
// "commandAddress" (ASCII lower-cased).
std::vector<MailingList> lists_from_service(const nlohmann::json& items);
std::vector<MailingList> lists_for_address(const std::vector<MailingList>& lists, std::string_view address);
// The same over any list record whose command address `address_of` reads
// (ASCII letters compared without case).
template <class List, class AddressOf>
std::vector<List> lists_for_address(std::vector<List> lists, std::string_view address, AddressOf address_of) {
  std::erase_if(lists, [&](const List& l) { return !base::text::ascii_iequals(address_of(l), address); });
  return lists;
}
// The items whose string "id" is not done yet.
std::vector<const nlohmann::json*> subscribers_to_send(const nlohmann::json& items KELV_LIFETIMEBOUND, const std::set<std::string>& done);

}  // namespace kelv::core::collections
