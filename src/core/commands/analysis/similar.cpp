/*
 * Prepares rows for the similar-message panel without touching the database. Copies of a message
 * are merged first, while the rows still have their labels in one list; a row that is kept can
 * then be turned into a panel item with its score. The domain helper serves the scoring code,
 * which uses it to recognise senders of one organisation.
 */
#include "core/commands/analysis/similar.h"

#include <array>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kelv::core::commands::analysis {
namespace {

// Public webmail services: the large international ones and the main
// French and German providers. Senders there share a domain without
// sharing an organisation.
constexpr std::array<std::string_view, 25> kWebmailDomains = {
    "gmail.com",   "googlemail.com", "outlook.com", "hotmail.com",    "hotmail.fr", "live.com",
    "live.fr",     "yahoo.com",      "yahoo.fr",    "yahoo.de",       "icloud.com", "aol.com",
    "proton.me",   "protonmail.com", "gmx.de",      "gmx.net",        "web.de",     "t-online.de",
    "freenet.de",  "orange.fr",      "wanadoo.fr",  "free.fr",        "sfr.fr",     "laposte.net",
    "yandex.com"};

// One message's copies: its account and Message-ID.
struct CopyKey {
  std::string_view account_id;
  std::string_view message_id;
  bool operator==(const CopyKey&) const = default;
};
struct CopyKeyHash {
  std::size_t operator()(const CopyKey& k) const {
    const auto a = std::hash<std::string_view>{}(k.account_id);
    // The account's hash is also shifted into the mix, so the two parts are not interchangeable as
    // they would be in a plain exclusive or.
    return a ^ (std::hash<std::string_view>{}(k.message_id) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

}  // namespace

std::vector<storage::SimilarRow> dedup_similar_rows(std::vector<storage::SimilarRow> rows) {
  // One hash look-up per row. The keys point into `rows`, whose rows are
  // moved out only once every look-up is done.
  std::vector<std::size_t> kept;
  kept.reserve(rows.size());
  std::unordered_map<CopyKey, std::size_t, CopyKeyHash> at;
  at.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (!r.message_id || r.message_id->empty()) {
      kept.push_back(i);
      continue;
    }
    // The map stores a position in `kept`, not a row index, so a better copy can take over the
    // place. With rows X unlabelled, Y, X labelled, kept goes from 0, 1 to 2, 1. Once a labelled
    // copy holds the place, later ones no longer replace it.
    const auto [it, fresh] = at.try_emplace(CopyKey{r.account_id, *r.message_id}, kept.size());
    if (fresh) {
      kept.push_back(i);
    } else if (rows[kept[it->second]].labels.empty() && !r.labels.empty()) {
      kept[it->second] = i;
    }
  }
  std::vector<storage::SimilarRow> out;
  out.reserve(kept.size());
  for (auto i : kept) out.push_back(std::move(rows[i]));
  return out;
}

SimilarItem similar_item_of_row(const storage::SimilarRow& row, float score) {
  SimilarItem item{row.account_id, row.folder,          row.uid, row.from_name, row.from_addr, row.subject,
                   row.received_at, row.has_attachments, {},      {},            score};
  // The flag stored with each label picks the list: true goes to labels, false to labels_off.
  for (const auto& [label, user] : row.labels) (user ? item.labels : item.labels_off).push_back(label);
  return item;
}

std::optional<std::string> organisation_domain(std::string_view address) {
  const auto at = address.rfind('@');
  if (at == std::string_view::npos || at + 1 >= address.size()) return std::nullopt;
  // The comparison below is exact, so the caller must lower-case the address first. A subdomain
  // such as "mail.gmx.net" is not in the list and is returned as it stands.
  const auto domain = address.substr(at + 1);
  for (auto d : kWebmailDomains)
    if (d == domain) return std::nullopt;
  return std::string(domain);
}

CoreError similar_smart_off_error() { return CoreError::message("similar:smart_off"); }

}  // namespace kelv::core::commands::analysis
