#include "core/commands/analysis/similar.h"

#include <array>
#include <map>
#include <utility>

namespace kelv::core::commands::analysis {
namespace {

// Public webmail services: the large international ones and the main
// French and German providers. Senders there share a domain without
// sharing an organisation.
constexpr std::array<std::string_view, 22> kWebmailDomains = {
    "gmail.com",   "googlemail.com", "outlook.com", "hotmail.com",    "hotmail.fr", "live.com",
    "yahoo.com",   "yahoo.fr",       "icloud.com",  "aol.com",        "proton.me",  "protonmail.com",
    "gmx.de",      "gmx.net",        "web.de",      "t-online.de",    "orange.fr",  "wanadoo.fr",
    "free.fr",     "sfr.fr",         "laposte.net", "yandex.com"};

}  // namespace

std::vector<storage::SimilarRow> dedup_similar_rows(std::vector<storage::SimilarRow> rows) {
  std::vector<storage::SimilarRow> out;
  std::map<std::pair<std::string, std::string>, std::size_t> at;
  for (auto& r : rows) {
    if (!r.message_id || r.message_id->empty()) {
      out.push_back(std::move(r));
      continue;
    }
    auto key = std::make_pair(r.account_id, *r.message_id);
    auto it = at.find(key);
    if (it == at.end()) {
      at.emplace(std::move(key), out.size());
      out.push_back(std::move(r));
    } else if (out[it->second].labels.empty() && !r.labels.empty()) {
      out[it->second] = std::move(r);
    }
  }
  return out;
}

SimilarItem similar_item_of_row(const storage::SimilarRow& row, float score) {
  SimilarItem item{row.account_id, row.folder,          row.uid, row.from_name, row.from_addr, row.subject,
                   row.received_at, row.has_attachments, {},      {},            score};
  for (const auto& [label, user] : row.labels) (user ? item.labels : item.labels_off).push_back(label);
  return item;
}

std::optional<std::string> organisation_domain(std::string_view address) {
  const auto at = address.rfind('@');
  if (at == std::string_view::npos || at + 1 >= address.size()) return std::nullopt;
  const auto domain = address.substr(at + 1);
  for (auto d : kWebmailDomains)
    if (d == domain) return std::nullopt;
  return std::string(domain);
}

CoreError similar_smart_off_error() { return CoreError::message("similar:smart_off"); }

}  // namespace kelv::core::commands::analysis
