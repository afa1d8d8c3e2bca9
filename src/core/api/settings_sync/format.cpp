/*
 * Converts between a run's in-memory records and the JSON they travel as. On the way out,
 * thing_plaintext or tombstone_plaintext writes the text to be sealed, and push_body wraps a slice
 * of the sealed entries into a request. On the way back, read_item_plaintext tells the two
 * plaintext forms apart by the "deleted" member. The functions share no state, so a member name
 * changed in a writer must be changed in the reader too.
 */
#include "core/api/settings_sync/format.h"

#include "core/records/sync.h"

namespace kelv::core::api::settings_sync {

nlohmann::ordered_json summary_json(const SyncSummary& s) {
  // ordered_json keeps insertion order, where plain nlohmann::json would sort the names.
  nlohmann::ordered_json j;
  j["pushed"] = s.pushed;
  j["pulled"] = s.pulled;
  j["accountsChanged"] = s.accountsChanged;
  j["accountsDeleted"] = s.accountsDeleted;
  j["signaturesChanged"] = s.signaturesChanged;
  j["prefsChanged"] = s.prefsChanged;
  j["modelChanged"] = s.modelChanged;
  j["undecryptable"] = s.undecryptable;
  j["setAside"] = s.setAside;
  return j;
}

bool summary_worth_event(const SyncSummary& s) {
  // Counters and modelChanged do not count: a run that only pushed 12 items gives false.
  return !s.accountsChanged.empty() || !s.accountsDeleted.empty() || s.signaturesChanged || s.prefsChanged;
}

std::string thing_plaintext(std::string_view collection, std::string_view id, const nlohmann::json& data) {
  nlohmann::ordered_json j;
  j["collection"] = collection;
  j["id"] = id;
  j["data"] = data;
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw from
  // dump().
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string tombstone_plaintext(std::string_view collection, std::string_view id) {
  nlohmann::ordered_json j;
  j["collection"] = collection;
  j["id"] = id;
  j["deleted"] = true;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<OpenedItem> read_item_plaintext(std::span<const std::uint8_t> plaintext) {
  auto unreadable = [](const std::string& why) {
    return std::unexpected(CoreError::parse(
        base::texts::coded(base::texts::CoreText::ApiSettingsSync_sync_item, why)));
  };
  // A deletion mark names its item and says "deleted": true, with no data.
  const auto j = nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
  // Unparsable text gives a discarded value, for which is_object() is false, so it falls through
  // to the record reader, which supplies the reason.
  if (j.is_object() && j.contains("deleted")) {
    const auto collection = j.find("collection");
    const auto id = j.find("id");
    if (collection == j.end() || !collection->is_string()) return unreadable("missing field `collection`");
    if (id == j.end() || !id->is_string()) return unreadable("missing field `id`");
    // The mere presence of "deleted" selects this branch, so {"deleted":false} or a mark that also
    // carries data is refused, never stored as a thing.
    if (j["deleted"] != true || j.contains("data")) return unreadable("invalid field `deleted`");
    return ItemTombstone{collection->get<std::string>(), id->get<std::string>()};
  }
  // Anything else is the item's content, read as every record is.
  auto plain = records::read_json<records::sync::Plain>(plaintext);
  if (!plain) return unreadable(plain.error().text());
  return ItemThing{std::move(plain->collection), std::move(plain->id), std::move(plain->data)};
}

nlohmann::json push_body(const std::vector<SyncItemIn>& entries, std::size_t from, std::size_t count) {
  nlohmann::json items = nlohmann::json::array();
  // The second bound clips the last slice: with 450 entries, from 400 and count 400 take entries
  // 400 to 449.
  for (std::size_t i = from; i < from + count && i < entries.size(); ++i) {
    items.push_back(nlohmann::json{
        {"collection", entries[i].collection}, {"itemId", entries[i].itemId}, {"ciphertext", entries[i].ciphertext}});
  }
  return nlohmann::json{{"items", std::move(items)}};
}

std::optional<std::pair<std::string, std::string>> split_item_key(std::string_view key) {
  const auto slash = key.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Only the first slash splits, so "signatures/a/b" gives "signatures" and "a/b".
  return std::pair{std::string(key.substr(0, slash)), std::string(key.substr(slash + 1))};
}

}  // namespace kelv::core::api::settings_sync
