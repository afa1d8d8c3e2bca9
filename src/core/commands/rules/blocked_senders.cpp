/*
 * Keeps the list of blocked addresses and domains in one normal form and matches senders against
 * it. What is read from the preferences and what is added both pass through
 * normalize_valid_address, so is_blocked can compare entries as they are and only has to fold the
 * sender. select_blocked applies that test to list rows, and spam_folder_name finds the folder in
 * the cached folder list.
 */
#include "core/commands/rules/blocked_senders.h"

#include <algorithm>

#include "base/text/unicode.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/features/preferences.h"

namespace kelv::core::commands::rules {
namespace {

bool valid_domain(std::string_view d) {
  if (d.empty() || d.find('.') == std::string_view::npos || d.front() == '.' || d.back() == '.') return false;
  return std::all_of(d.begin(), d.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// Printable ASCII without the quote, at sign and backslash; a comma is
// refused too, as in a list of addresses it would split the entry.
bool valid_local(std::string_view l) {
  // An empty local part passes, which is what lets a whole domain through as an entry. Bytes
  // outside ASCII fall outside the range whether char is signed or not.
  return std::all_of(l.begin(), l.end(), [](char c) {
    return c >= 0x21 && c <= 0x7E && c != '"' && c != '@' && c != '\\' && c != ',';
  });
}

// std::unique drops only neighbouring duplicates, so the sort has to come first.
void sort_unique(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

std::optional<std::string> normalize_valid_address(std::string_view raw) {
  std::string_view t = base::text::trim_unicode_space(raw);
  while (!t.empty() && (t.front() == '<' || t.front() == '>')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '<' || t.back() == '>')) t.remove_suffix(1);
  const std::string s = base::text::lower_full(t);
  const auto at = s.rfind('@');
  const std::string local = at == std::string::npos ? std::string() : s.substr(0, at);
  const std::string domain = at == std::string::npos ? s : s.substr(at + 1);
  if (!valid_domain(domain) || !valid_local(local)) return std::nullopt;
  return local.empty() ? "@" + domain : local + "@" + domain;
}

// Stored entries are checked again, not taken as they are: one that no longer passes is left out,
// and the next add_blocked_sender writes the list back without it.
std::vector<std::string> blocked_senders_from_prefs(const nlohmann::json& prefs) {
  std::vector<std::string> out;
  if (!prefs.is_object()) return out;
  auto it = prefs.find("blockedSenders");
  if (it == prefs.end() || !it->is_array()) return out;
  for (const auto& e : *it)
    if (e.is_string())
      if (auto n = normalize_valid_address(e.get<std::string>())) out.push_back(std::move(*n));
  sort_unique(out);
  return out;
}

std::vector<std::string> load_blocked_senders(storage::CacheDb& db) {
  auto prefs = storage::load_local_prefs(db);
  if (!prefs) return {};
  const auto& stored = *prefs;
  if (!stored) return {};
  return blocked_senders_from_prefs(*stored);
}

Result<std::vector<std::string>> add_blocked_sender(storage::CacheDb& db, const std::vector<std::string>& texts) {
  std::vector<std::string> list;
  // The list is read inside the update, so it builds on the preferences being changed and not on
  // an earlier reading. Only the one key is assigned; the other preferences stay. Texts that are
  // not acceptable are skipped without an error.
  auto written = storage::prefs_update(db, [&](nlohmann::json& prefs) -> Result<void> {
    list = blocked_senders_from_prefs(prefs);
    for (const auto& t : texts)
      if (auto n = normalize_valid_address(t)) list.push_back(std::move(*n));
    sort_unique(list);
    prefs["blockedSenders"] = list;
    return {};
  });
  if (!written) return fail(written.error());
  return list;
}

bool is_blocked(const std::vector<std::string>& blocked, std::string_view sender) {
  const std::string s = base::text::lower_full(base::text::trim_unicode_space(sender));
  const auto at = s.rfind('@');
  if (at == std::string::npos) return false;
  const std::string_view domain = std::string_view(s).substr(at + 1);
  for (const auto& e : blocked) {
    if (e.starts_with('@')) {
      const std::string_view d = std::string_view(e).substr(1);
      // A domain entry also covers its subdomains, but only at a dot. With "@example.com" (11
      // characters after the at sign), "mail.example.com" has a dot at index 16 - 11 - 1 = 4 and
      // matches; "badexample.com" has a "d" at index 2 and does not.
      if (domain == d || (domain.size() > d.size() && domain.ends_with(d) && domain[domain.size() - d.size() - 1] == '.'))
        return true;
    } else if (e == s) {
      return true;
    }
  }
  return false;
}

std::vector<records::MailListItem> select_blocked(const std::vector<records::MailListItem>& items,
                                                  const std::vector<std::string>& blocked) {
  std::vector<records::MailListItem> out;
  for (const auto& i : items)
    if (i.fromAddr && is_blocked(blocked, *i.fromAddr)) out.push_back(i);
  return out;
}

// None covers a database failure, an account without a cached folder list and a list without a
// spam folder alike. The first folder with that role wins.
std::optional<std::string> spam_folder_name(storage::CacheDb& db, std::string_view account_id) {
  auto g = db.lock();
  auto st = g->prepare("SELECT json FROM folders_cache WHERE account_id = ?1");
  if (!st || !st->bind(1, account_id)) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto text = st->text(0);
  if (!text) return std::nullopt;
  auto arr = nlohmann::json::parse(*text, nullptr, false);
  if (arr.is_discarded() || !arr.is_array()) return std::nullopt;
  for (const auto& f : arr) {
    if (!f.is_object()) continue;
    auto role = f.find("role"), name = f.find("name");
    if (role != f.end() && role->is_string() && *role == "spam" && name != f.end() && name->is_string())
      return name->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace kelv::core::commands::rules
