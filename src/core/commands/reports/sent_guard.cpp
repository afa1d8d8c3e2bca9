/*
 * Collects the people an account's message went to, as sender keys, and tests one recipient
 * against them. sent_copy starts from the receipt requests that receipt_askees reads, then adds
 * the To and Cc of cached copies whose sender is the account itself; was_sent_to searches the
 * result. Addresses and recipients go through sender_key with the same flag, so the keys can be
 * compared directly.
 */
#include "core/commands/reports/sent_guard.h"

#include <algorithm>

#include "base/text/header_text.h"
#include "core/storage/db/bound_exec.h"
#include "nlohmann/json.hpp"

namespace kelv::core::commands::reports {

namespace {

using storage::sender_key;

// Addresses of a stored To or Cc list: a JSON array of {"name", "addr"}.
void add_address_list(std::string_view json_text, std::vector<std::string>& out) {
  // Bad JSON gives a discarded value instead of an exception; that is not an array, so such a list
  // adds nobody.
  auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (!j.is_array()) return;
  for (const auto& e : j) {
    if (!e.is_object()) continue;
    if (auto it = e.find("addr"); it != e.end() && it->is_string())
      out.push_back(sender_key(it->get<std::string>(), true));
  }
}

}  // namespace

std::vector<std::string> receipt_askees(storage::CacheDb& db, std::string_view account_id,
                                        std::string_view message_id) {
  const auto mid = base::text::strip_angle_brackets(message_id);
  auto g = db.lock();
  auto lists = storage::query_texts(
      g.conn(), "SELECT recipients FROM receipts_requested WHERE account_id = ?1 AND message_id = ?2", account_id, mid);
  std::vector<std::string> out;
  if (!lists) return out;
  for (const auto& l : *lists)
    for (const auto& a : storage::json_string_array_parse(l)) out.push_back(sender_key(a, true));
  return out;
}

SentMessageFacts sent_copy(storage::CacheDb& db, std::string_view account_id, std::string_view account_email,
                   std::string_view message_id) {
  SentMessageFacts copy;
  const auto mid = base::text::strip_angle_brackets(message_id);
  if (mid.empty()) return copy;
  copy.addressees = receipt_askees(db, account_id, mid);
  // A receipt request with at least one recipient is enough to make the message known, even when
  // no cached copy is found below.
  copy.known = !copy.addressees.empty();
  const auto me = sender_key(account_email, true);
  // receipt_askees has released its own lock by now, so the two are not held together.
  auto g = db.lock();
  auto st = storage::prepare_bound(
      g.conn(),
      "SELECT from_addr, to_json, cc_json FROM emails_cache WHERE account_id = ?1 AND message_id IN (?2, '<' || ?2 "
      "|| '>')",
      account_id, mid);
  if (!st) return copy;
  for (;;) {
    auto row = st->step();
    if (!row || !*row) break;
    auto from = st->opt_text(0);
    if (!from) continue;
    if (const auto& address = *from; !address || sender_key(*address, true) != me) continue;
    copy.known = true;
    for (int col : {1, 2})
      if (auto list = st->opt_text(col); list) {
        if (const auto& text = *list) add_address_list(*text, copy.addressees);
      }
  }
  return copy;
}

bool was_sent_to(const SentMessageFacts& copy, std::string_view recipient) {
  const auto who = storage::sender_key(recipient, true);
  return std::find(copy.addressees.begin(), copy.addressees.end(), who) != copy.addressees.end();
}

}  // namespace kelv::core::commands::reports
