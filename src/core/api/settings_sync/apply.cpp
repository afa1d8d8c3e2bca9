/*
 * Takes one pulled item through a fixed series of checks, then changes local data to match.
 * apply_sync_item opens the sealed text, parses it and compares its identity with the item's
 * envelope; only then does it branch to apply_deletion or store_local. The sync state maps
 * "collection/id" to the item id, content hash and version last exchanged, and changes only after
 * the local step succeeded. Counts and change flags gather in the summary for the caller.
 */
#include "core/api/settings_sync/apply.h"

#include "core/api/settings_sync/state.h"
#include "core/commands/rules/category_rules.h"
#include "core/records/account.h"
#include "core/records/codec.h"
#include "core/state/offline_registry.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/model_examples.h"
#include "shim/log.h"

namespace kelv::core::api::settings_sync {

namespace {

using records::sync::SyncItemOut;

auto logger() { return kelv::log::get("settings_sync"); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Both parts are needed: a Google account that signs in by another method does not count.
bool signs_in_with_google(const records::Account& a) {
  return a.provider == "google" && a.authMethod == records::AuthMethod::Oauth;
}

base::texts::CodedText moved_text() { return base::texts::CoreText::ApiSettingsSync_sync_item_moved_ignored; }

// The reason is only logged, in the interface language.
ApplyOutcome set_aside(SyncSummary& summary, const SyncItemOut& item, const std::string& why) {
  ++summary.setAside;
  logger()->warn("synchro : élément {} (version {}) mis de côté : {}", item.itemId, item.version, why);
  return ApplyOutcome::SetAside;
}
ApplyOutcome set_aside(SyncSummary& summary, const SyncItemOut& item, const base::texts::CodedText& why) {
  return set_aside(summary, item, why.render());
}

// Shared by senders and examples, for storing and deleting alike, so that the summary's flag and
// the dirty mark are set together.
void models_changed(SyncSummary& summary) {
  summary.modelChanged = true;
  state::flag_categories_dirty();
}

// State entries are keyed by "collection/id", so finding one by item id takes a scan. No result
// means that nothing is recorded here for that item.
std::optional<std::string> entry_key_of(const records::sync::State& state, std::string_view item_id) {
  for (const auto& [key, known] : state.items) {
    if (known.itemId == item_id) return key;
  }
  return std::nullopt;
}

// Removes the local thing; Ignored for a collection this program does not
// delete through the synchronisation (the preferences stay).
Result<bool> delete_local(storage::CacheDb& db, std::string_view collection, std::string_view id,
                          SyncSummary& summary) {
  if (collection == "senders") {
    // A sender's deletion is written as a sender without a category.
    if (auto r = storage::synced_sender_category_store(db, id, std::nullopt); !r) return fail(r.error());
    models_changed(summary);
    return true;
  }
  if (collection == "signatures") {
    if (auto r = storage::signature_delete(db, id); !r) return fail(r.error());
    summary.signaturesChanged = true;
    return true;
  }
  if (collection == "accounts") {
    if (auto r = storage::account_delete(db, id); !r) return fail(r.error());
    summary.accountsDeleted.emplace_back(id);
    return true;
  }
  if (collection == "examples") {
    auto account = storage::example_account(db, id);
    if (!account) return fail(account.error());
    if (const auto& example_owner = *account) {
      auto owner = storage::account_get(db, *example_owner);
      // The example of an account signed in through Google stays on this device; returning true
      // still lets the caller drop the sync entry.
      if (owner && signs_in_with_google(*owner)) return true;
    }
    if (auto r = storage::example_remove(db, id); !r) return fail(r.error());
    models_changed(summary);
    return true;
  }
  return true;
}

// Acts on a sealed deletion. It needs a recorded entry, and the thing named inside the seal must
// be the one recorded under this item id, for example "signatures/42"; otherwise nothing local is
// touched.
Result<ApplyOutcome> apply_deletion(storage::CacheDb& db, records::sync::State& state, const SyncItemOut& item,
                                    const ItemTombstone& tomb, SyncSummary& summary) {
  const auto key = entry_key_of(state, item.itemId);
  if (!key) return ApplyOutcome::Ignored;
  if (*key != tomb.collection + "/" + tomb.id) return set_aside(summary, item, moved_text());
  // The local delete comes before the entry is erased. If it fails, the entry is still there for
  // another attempt.
  if (auto done = delete_local(db, tomb.collection, tomb.id, summary); !done) return fail(done.error());
  state.items.erase(*key);
  ++summary.pulled;
  return ApplyOutcome::Changed;
}

// Ignored or Orphan leave the item unrecorded; Changed records it.
Result<ApplyOutcome> store_local(storage::CacheDb& db, const SyncItemOut& item, const ItemThing& thing,
                                 SyncSummary& summary) {
  const auto& c = thing.collection;
  if (c == "prefs") {
    const std::string text = thing.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto r = storage::kv_setting_set(db, "prefs", text); !r) return fail(r.error());
    // A failed re-run leaves the old rule categories; the next change redoes it.
    if (auto r = commands::rules::category_rules_apply(db, commands::rules::category_rules_from_prefs(thing.data)); !r)
      logger()->error("synchro : règles de classement non appliquées : {}", r.error().text());
    summary.prefsChanged = true;
    return ApplyOutcome::Changed;
  }
  if (c == "senders") {
    // A missing or non-string category is stored as none, which clears the one held here.
    std::optional<std::string> category;
    if (thing.data.is_object() && thing.data.contains("category") && thing.data["category"].is_string()) {
      category = thing.data["category"].get<std::string>();
    }
    if (auto r = storage::synced_sender_category_store(db, thing.id, category); !r) return fail(r.error());
    models_changed(summary);
    return ApplyOutcome::Changed;
  }
  if (c == "accounts") {
    auto account = records::read_json_value<records::Account>(thing.data);
    if (!account) return set_aside(summary, item, account.error().text());
    // The record repeats its id inside the data. Without this comparison, an item named for one
    // account could overwrite another.
    if (account->id != thing.id) return set_aside(summary, item, moved_text());
    auto existing = storage::account_list(db);
    if (!existing) return fail(existing.error());
    for (const auto& a : *existing) {
      // The same address under a different id is a duplicate and is left out, even if the case
      // differs. The same id is the ordinary update and passes.
      if (a.id != account->id && ascii_lower(a.email) == ascii_lower(account->email)) {
        logger()->warn("synchro : compte {} déjà présent ici sous un autre identifiant, ignoré", account->email);
        return ApplyOutcome::Ignored;
      }
    }
    if (auto r = storage::account_update(db, *account); !r) return fail(r.error());
    summary.accountsChanged.push_back(account->id);
    return ApplyOutcome::Changed;
  }
  if (c == "examples") {
    // Unlike the other collections, an example that cannot be stored is logged and ignored instead
    // of failing the run.
    if (auto r = storage::synced_example_store(db, thing.id, thing.data); !r) {
      logger()->warn("synchro : décision de classement ignorée : {}", r.error().text());
      return ApplyOutcome::Ignored;
    }
    models_changed(summary);
    return ApplyOutcome::Changed;
  }
  if (c == "signatures") {
    auto signature = records::read_json_value<records::Signature>(thing.data);
    if (!signature) return set_aside(summary, item, signature.error().text());
    if (signature->id != thing.id) return set_aside(summary, item, moved_text());
    // A signature needs its account first. Orphan leaves no entry, so the hash comparison in
    // apply_sync_item does not skip the item if it comes again later.
    if (!storage::account_get(db, signature->accountId)) return ApplyOutcome::Orphan;
    if (auto r = storage::signature_save(db, *signature); !r) return fail(r.error());
    summary.signaturesChanged = true;
    return ApplyOutcome::Changed;
  }
  logger()->warn("collection de synchro inconnue : {}", c);
  return ApplyOutcome::Ignored;
}

}  // namespace

Result<ApplyOutcome> apply_sync_item(storage::CacheDb& db, const SyncKeys& keys, records::sync::State& state,
                                     const SyncItemOut& item, SyncSummary& summary) {
  if (!item.ciphertext) {
    if (item.deleted) {
      // Not sealed: anyone between the devices could have written it.
      logger()->warn("synchro : suppression non scellée de l'élément {} ignorée", item.itemId);
      return ApplyOutcome::Ignored;
    }
    return set_aside(summary, item, base::texts::CoreText::ApiSettingsSync_sync_item_without_content_sync_interrupted);
  }
  auto opened = decrypt_sync_item(keys, *item.ciphertext);
  if (!opened) return set_aside(summary, item, opened.error().text());
  if (std::holds_alternative<OtherKey>(*opened)) {
    ++summary.undecryptable;
    return ApplyOutcome::Foreign;
  }
  auto& bytes = std::get<std::vector<std::uint8_t>>(*opened);
  auto read = read_item_plaintext(bytes);
  if (!read) return set_aside(summary, item, read.error().text());
  // The pair type is spelled out to hold references: collection and id point into *read, which
  // must stay unchanged while they are used.
  const auto& [collection, id] = std::visit(
      [](const auto& v) { return std::pair<const std::string&, const std::string&>{v.collection, v.id}; }, *read);
  // The item id is computed again from the keys and the sealed names. Valid content placed under
  // another item's id or collection fails here, before it can delete or store anything.
  if (sync_item_id(keys, collection, id) != item.itemId || collection != item.collection) {
    return set_aside(summary, item, moved_text());
  }
  if (const auto* tomb = std::get_if<ItemTombstone>(&*read)) return apply_deletion(db, state, item, *tomb, summary);
  // The service's deletion mark over a thing's sealed content: the content
  // says the thing exists, the unauthenticated mark cannot overrule it.
  if (item.deleted) return ApplyOutcome::Ignored;

  const auto& thing = std::get<ItemThing>(*read);
  const std::string key = thing.collection + "/" + thing.id;
  const std::string hash = sync_content_hash(thing.data);
  // Equal content skips the local write and the pulled count. If version 4 is recorded and version
  // 7 arrives with the same data, only the entry moves to 7.
  if (auto it = state.items.find(key); it != state.items.end() && it->second.hash == hash) {
    it->second = records::sync::Known{item.itemId, hash, item.version};
    return ApplyOutcome::Recorded;
  }
  auto stored = store_local(db, item, thing, summary);
  if (!stored) return stored;
  // The entry is written after the local data, so a failed store is not taken for done next time.
  // The other outcomes leave an earlier entry as it was.
  if (*stored == ApplyOutcome::Changed) {
    state.items[key] = records::sync::Known{item.itemId, hash, item.version};
    ++summary.pulled;
  }
  return *stored;
}

}  // namespace kelv::core::api::settings_sync
