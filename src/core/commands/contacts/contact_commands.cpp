/*
 * Carries out the contacts commands as coroutines that check their input, take the cache database
 * handle from the application state and pass the work to the carddav or storage layer. Failures
 * travel back as error results, and a missing database ends a command before any network or
 * storage work. Adding a source has the longest path: sign-in details are settled, the server is
 * asked for its address books, and then the keyring and the stored source list are written before
 * the first synchronisation. The rebuild differs from the other commands in that it is handed to a
 * blocking worker.
 */
#include "core/commands/contacts/contact_commands.h"

#include <algorithm>

#include "base/text/fingerprint.h"
#include "core/carddav/address.h"
#include "core/carddav/discovery.h"
#include "core/carddav/keyring_calls.h"
#include "core/carddav/response_lists.h"
#include "core/mail/mime/encode.h"
#include "base/text/header_text.h"
#include "core/net/tls_stream.h"
#include "core/storage/features/contacts_rebuild.h"
#include "net/url.h"
#include "shim/runtime.h"

namespace kelv::core::commands::contacts {

namespace asio = boost::asio;
// URLs as the web reads them; the mail connections' TLS layer is core::net.
namespace net = ::kelv::net;

namespace {

// "Work (host)" for a single named book, else the host.
std::string source_label(const std::string& url, const std::vector<carddav::AddressBook>& books) {
  auto parsed = net::parse_url(url);
  const std::string host = parsed ? std::string(parsed->bare_host()) : std::string();
  // With no book or several, no single name can stand for the source, so the host is the label.
  // This test also guards the front() call below, which is undefined on an empty vector.
  if (books.size() != 1) return host;
  if (const auto& name = books.front().name) return *name + " (" + host + ")";
  return host;
}

}  // namespace

// Steps run from the cheapest to the most lasting: local checks, discovery on the server, the
// keyring, the source list, then the synchronisation. Keep the writes after discovery, so that a
// mistyped address or a refused sign-in leaves neither a keyring entry nor a source behind.
asio::awaitable<Result<Source>> add_carddav_source(state::AppState& state, std::string server, std::string username,
                                                   std::string password, std::string account_id,
                                                   carddav::CardDavClientOptions options) {
  auto url = carddav::normalize_carddav_url(server);
  if (!url) co_return fail(url.error());
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  std::string secret;
  if (!account_id.empty()) {
    // A linked source borrows the mail account's password for this sign-in. Only the account id is
    // recorded with the source further down, so no second copy of the secret is stored.
    auto linked = co_await carddav::linked_account_password(*db, account_id);
    if (!linked) co_return fail(linked.error());
    secret = std::move(*linked);
  } else {
    if (password.empty())
      co_return fail(CoreError::message(base::texts::CoreText::CommandsContacts_enter_the_contacts_server_password));
    // Copied, not moved, because the typed password is needed again for the keyring once discovery
    // has succeeded. It is used exactly as typed, while the user name below loses its surrounding
    // spaces.
    secret = password;
  }
  const std::string user(base::text::trim_ascii_space(username));
  if (user.empty())
    co_return fail(CoreError::message(base::texts::CoreText::CommandsContacts_enter_the_contacts_server_username));

  // Must be set before the client is built from these options. The options are then passed without
  // a move, since the pinned fingerprint and the first synchronisation still need them.
  options.credential_url = *url;
  auto client = carddav::carddav_client_new(user, std::move(secret), options);
  if (!client) co_return fail(client.error());
  auto books = co_await carddav::discover_address_books(*client, *url);
  if (!books) co_return fail(books.error());

  Source source;
  // The id is chosen before the keyring write because the name of the password entry is derived
  // from it.
  source.id = mail::mime::random_uuid_hex(false).substr(0, 12);
  source.label = source_label(*url, *books);
  if (account_id.empty()) {
    const std::string entry = carddav::source_password_entry(source.id);
    // Stored before the source is listed, so a keyring failure cannot leave a listed source
    // without its password.
    auto stored = co_await carddav::keyring_set_async(entry, password);
    if (!stored) co_return fail(stored.error());
  }
  source.url = *url;
  source.username = user;
  if (!account_id.empty()) source.accountId = account_id;
  if (options.pinned_sha256) source.certificateSha256 = base::text::normalize_fingerprint(*options.pinned_sha256);
  // The address books to read: their addresses, the names left out.
  source.books = carddav::book_hrefs(*books, [](const carddav::AddressBook& b) -> const std::string& { return b.url; });

  // The stored list receives this copy, taken before the synchronisation; source itself goes on to
  // the synchronisation and is what the caller gets back.
  const Source added = source;
  auto saved = carddav::edit_carddav_sources(**db, [&added](std::vector<Source>& list) { list.push_back(added); });
  if (!saved) co_return fail(saved.error());
  co_await carddav::sync_carddav_source(*db, source, std::move(options));
  co_return source;
}

asio::awaitable<Result<void>> remove_carddav_source_command(state::AppState& state, std::string id) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  co_return co_await carddav::remove_carddav_source(*db, std::move(id));
}

asio::awaitable<Result<std::vector<Source>>> sync_carddav_sources(state::AppState& state,
                                                                  carddav::CardDavClientOptions options) {
  // The handle is shared and lives in the coroutine's frame, which keeps the database alive while
  // the synchronisation is suspended.
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  co_return co_await carddav::sync_carddav_sources(*db, std::move(options));
}

asio::awaitable<Result<ContactsPage>> list_contacts(state::AppState& state) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  // The contacts keep their own result inside the page, so a failed contact read still delivers
  // the sources. The command as a whole fails only when there is no database.
  ContactsPage page{storage::contacts_list(**db), carddav::load_carddav_sources(**db)};
  co_return page;
}

asio::awaitable<Result<void>> hide_contact(state::AppState& state, std::string address) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  co_return storage::contact_hide(**db, address);
}

asio::awaitable<Result<void>> unhide_contact(state::AppState& state, std::string address) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  co_return storage::contact_unhide(**db, address);
}

asio::awaitable<Result<std::vector<Contact>>> suggest_contacts(state::AppState& state, std::string query,
                                                               std::optional<std::int64_t> limit) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  // A request for 200 becomes 50 and one for -3 becomes 0; without a limit the default of 8
  // applies.
  const std::int64_t n = limit ? std::clamp<std::int64_t>(*limit, 0, kMaxSuggestions) : kDefaultSuggestions;
  co_return storage::contacts_search(**db, query, n);
}

asio::awaitable<Result<std::int64_t>> rebuild_contacts(state::AppState& state) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(db.error());
  // The job captures its own share of the database by value, so the cache stays alive for the
  // worker thread even if this coroutine goes away first.
  auto cache = *db;
  auto job = [cache] { return storage::contacts_rebuild(*cache); };
  auto handle = shim::spawn_blocking(std::move(job));
  // Awaiting the join frees the calling thread during the rebuild. A failure of the join is
  // wrapped in the address book text below; otherwise what the rebuild returned is passed on.
  auto r = co_await handle.join();
  if (!r)
    co_return fail(CoreError::message(base::texts::coded(base::texts::CoreText::CommandsContacts_address_book, r.error().text())));
  co_return std::move(*r);
}

}  // namespace kelv::core::commands::contacts
