/*
 * Keeps the list of contacts sources in one setting and runs their removal and synchronisation.
 * Changes go through edit_carddav_sources, which holds the database lock from the read to the
 * write. A synchronisation fetches the password, downloads the books, replaces the stored members
 * and then records its outcome in the list. That download runs without the lock, so the list may
 * change meanwhile and the outcome is merged by id.
 */
#include "core/carddav/sources.h"

#include "core/carddav/discovery.h"
#include "core/carddav/keyring_calls.h"
#include "core/records/codec.h"
#include "core/records/mail.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/contacts.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/sqlite.h"
#include "shim/clock.h"

namespace kelv::core::carddav {

namespace asio = boost::asio;

namespace {

// Bounds what a stored list may hold; anything bigger is unreadable.
constexpr std::size_t kMaxSettingBytes = 4u * 1024 * 1024;

// Three cases end in an empty list: the setting cannot be read, it has no value, or its text is
// not a valid list. Callers cannot tell them apart. The database lock must already be held.
std::vector<Source> read_list(storage::Connection& c) {
  auto stored = storage::kv_setting_read(c, kSourcesSetting);
  if (!stored) return {};
  const auto& text = *stored;
  if (!text) return {};
  auto list = sources_from_json(*text);
  return list ? std::move(*list) : std::vector<Source>{};
}

Result<void> write_list(storage::Connection& c, const std::vector<Source>& sources) {
  return storage::kv_setting_write(c, kSourcesSetting, write_sources_json(sources));
}

}  // namespace

std::string write_sources_json(const std::vector<Source>& sources) { return records::write_json(sources); }

std::optional<std::vector<Source>> sources_from_json(std::string_view text) {
  // The size is checked before parsing, so an oversized text costs no parser memory. Exactly
  // 4,194,304 bytes is still accepted.
  if (text.size() > kMaxSettingBytes) return std::nullopt;
  auto list = records::read_json<std::vector<Source>>(text);
  if (!list) return std::nullopt;
  return std::move(*list);
}

std::vector<Source> load_carddav_sources(storage::CacheDb& db) {
  auto g = db.lock();
  return read_list(g.conn());
}

// Overwrites the whole list without reading it; a change based on the stored entries belongs in
// edit_carddav_sources.
Result<void> save_carddav_sources(storage::CacheDb& db, const std::vector<Source>& sources) {
  auto g = db.lock();
  return write_list(g.conn(), sources);
}

// The lock is taken here and `change` runs under it, on a list read inside the transaction. The
// result of the write becomes the result of the call.
Result<void> edit_carddav_sources(storage::CacheDb& db, const std::function<void(std::vector<Source>&)>& change) {
  auto g = db.lock();
  return storage::with_immediate_transaction(g.conn(), [&](storage::Connection& c) -> Result<void> {
    auto list = read_list(c);
    change(list);
    return write_list(c, list);
  });
}

// Synchronisation and removal must build the same key, or the removal would miss the members. The
// id "a1" gives "carddav:a1", while its keyring entry is "carddav-a1".
std::string source_book_key(std::string_view source_id) { return std::string(kBookKeyPrefix) + std::string(source_id); }

std::string source_password_entry(std::string_view source_id) {
  return std::string(kPasswordEntryPrefix) + std::string(source_id);
}

// Both parameters are taken by value so that they live in the coroutine frame across the
// suspension. An unknown id is no error: the keyring is skipped and the book key is still cleared.
asio::awaitable<Result<void>> remove_carddav_source(std::shared_ptr<storage::CacheDb> db, std::string id) {
  std::optional<Source> removed;
  auto saved = edit_carddav_sources(*db, [&](std::vector<Source>& list) {
    for (const auto& s : list) {
      // Copied before the erase below destroys the element, because accountId is needed
      // afterwards.
      if (s.id == id) removed = s;
    }
    std::erase_if(list, [&](const Source& s) { return s.id == id; });
  });
  // Stopping here leaves the password and the contacts in place for a source that is still listed.
  if (!saved) co_return fail(saved.error());
  // A keyring that cannot delete leaves an entry nobody reads: not worth
  // failing the removal the user asked for.
  if (removed && !removed->accountId) {
    // Reached just for a source with its own password; a linked one uses the mail account's entry,
    // which must survive the removal.
    const std::string entry = source_password_entry(id);
    auto deleted = co_await keyring_delete_async(entry);
    (void)deleted;
  }
  // An empty member list is what takes the book key off the contacts.
  auto members = storage::contact_books_set(*db, source_book_key(id), {});
  if (!members) co_return fail(members.error());
  co_return Result<void>{};
}

asio::awaitable<Result<std::string>> linked_account_password(std::shared_ptr<storage::CacheDb> db,
                                                             std::string account_id) {
  // The entries of other accounts hold tokens, which never go to a
  // contacts server.
  auto account = storage::account_get(*db, account_id);
  if (!account) co_return fail(account.error());
  // Checked before the keyring is read, so the secret of another kind of account is not even
  // loaded.
  if (account->authMethod != records::AuthMethod::Password) {
    co_return fail(CoreError::message(base::texts::CoreText::Carddav_account_does_not_sign_in_with_a_password));
  }
  co_return co_await keyring_get_async(std::move(account_id));
}

asio::awaitable<Result<std::string>> carddav_source_password(std::shared_ptr<storage::CacheDb> db, Source source) {
  if (!source.accountId) {
    const std::string entry = source_password_entry(source.id);
    co_return co_await keyring_get_async(entry);
  }
  co_return co_await linked_account_password(std::move(db), *source.accountId);
}

// Downloads every book and replaces the members: the stored count, or the
// first failure (the members are then left as they were).
asio::awaitable<Result<std::uint64_t>> sync_outcome(std::shared_ptr<storage::CacheDb> db, const Source& source,
                                                    CardDavClientOptions options) {
  auto password = co_await carddav_source_password(db, source);
  if (!password) co_return fail(password.error());
  // These two values come from the source and replace whatever the caller's options held.
  options.credential_url = source.url;
  options.pinned_sha256 = source.certificateSha256;
  auto client = carddav_client_new(source.username, std::move(*password), std::move(options));
  if (!client) co_return fail(client.error());
  // Members of all books are gathered before anything is stored. If the third of three books
  // fails, the first two are discarded and the previous members stay.
  std::vector<records::EmailAddress> members;
  for (const auto& book : source.books) {
    auto cards = co_await download_address_book(*client, book);
    if (!cards) co_return fail(cards.error());
    for (auto& c : *cards) members.push_back({std::move(c.name), std::move(c.email)});
  }
  auto stored = storage::contact_books_set(*db, source_book_key(source.id), members);
  if (!stored) co_return fail(stored.error());
  // The count is the one the storage call reports, which need not equal the number of cards
  // downloaded.
  co_return static_cast<std::uint64_t>(*stored);
}

// `source` is a reference held across suspensions, so the caller must keep the object alive until
// the coroutine ends.
asio::awaitable<void> sync_carddav_source(std::shared_ptr<storage::CacheDb> db, Source& source,
                                          CardDavClientOptions options) {
  auto outcome = co_await sync_outcome(db, source, std::move(options));
  // Set after a failure too: it is the time of the last attempt, in whole seconds since the
  // clock's epoch.
  source.lastSync = std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  if (outcome) {
    source.lastCount = *outcome;
    source.lastError.reset();
  } else {
    // lastCount is left alone, so it still tells the result of the last success.
    source.lastError = outcome.error().text();
  }
  // The entry is written back only when it still exists: a source removed
  // meanwhile stays removed. A failed save is not the synchronisation's.
  const Source updated = source;
  (void)edit_carddav_sources(*db, [&updated](std::vector<Source>& list) {
    for (auto& s : list) {
      if (s.id == updated.id) s = updated;
    }
  });
}

asio::awaitable<std::vector<Source>> sync_carddav_sources(std::shared_ptr<storage::CacheDb> db,
                                                          CardDavClientOptions options) {
  auto sources = load_carddav_sources(*db);
  for (auto& s : sources) {
    // The options are copied for each source, because a run fills in its own address and
    // certificate. A failing source does not stop the next ones.
    co_await sync_carddav_source(db, s, options);
  }
  // Read again rather than returning the local copies, so that sources added or removed during the
  // downloads show correctly.
  co_return load_carddav_sources(*db);
}

}  // namespace kelv::core::carddav
