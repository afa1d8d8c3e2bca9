/*
 * Normalises Message-IDs and indexes receipt records by the result, so lookups must pass their id
 * through message_id_key too.
 */
#include "core/collections/receipt_index.h"

#include "base/text/unicode.h"

namespace kelv::core::collections {

std::string_view message_id_key(std::string_view id) {
  id = base::text::trim_unicode_space(id);
  while (!id.empty() && id.front() == '<') id.remove_prefix(1);
  while (!id.empty() && id.back() == '>') id.remove_suffix(1);
  // White space inside the brackets shows only once they are gone: "< a@b >" becomes " a@b ", then
  // "a@b".
  return base::text::trim_unicode_space(id);
}

std::unordered_map<std::string, storage::ReceiptSummary> receipts_by_message_id(
    std::vector<storage::ReceiptSummary> records) {
  std::unordered_map<std::string, storage::ReceiptSummary> index;
  index.reserve(records.size());
  for (auto& r : records) {
    // The key is copied before r is moved from, because message_id_key returns a view into
    // r.messageId.
    std::string key(message_id_key(r.messageId));
    index.insert_or_assign(std::move(key), std::move(r));
  }
  return index;
}

}  // namespace kelv::core::collections
