// The contacts commands of the settings window's contacts page and of the
// composer: the contacts-server sources (add, remove, synchronise), the
// contact list with its hidden marks, the recipient suggestions and the
// rebuild from the mail history. Each runs as a task of the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/carddav/client.h"
#include "core/carddav/sources.h"
#include "base/error.h"
#include "core/state/app_state.h"
#include "core/storage/features/contacts.h"

namespace kelv::core::commands::contacts {

using carddav::Source;
using storage::Contact;

inline constexpr std::int64_t kDefaultSuggestions = 8;
inline constexpr std::int64_t kMaxSuggestions = 50;

// Server address as typed, user name, password and mail account id (the
// last two: empty text for none). With an account id the mail account's
// stored password is used (password accounts only). The source is stored
// once its books are found, then synchronised; that first synchronisation
// never fails the command: its outcome is in the returned source. A server
// certificate that does not verify fails the command with the refusal that
// `core::net::refused_certificate` reads (its fingerprint); once the user
// accepted it, the fingerprint given as `options.pinned_sha256` is stored
// with the source and pins every later connection of it.
boost::asio::awaitable<Result<Source>> add_carddav_source(state::AppState& state, std::string server,
                                                          std::string username, std::string password,
                                                          std::string account_id,
                                                          carddav::CardDavClientOptions options = {});

boost::asio::awaitable<Result<void>> remove_carddav_source_command(state::AppState& state, std::string id);

// The sources as stored after the synchronisation of each of them.
boost::asio::awaitable<Result<std::vector<Source>>> sync_carddav_sources(state::AppState& state,
                                                                         carddav::CardDavClientOptions options = {});

struct ContactsPage {
  Result<std::vector<Contact>> contacts;
  std::vector<Source> sources;
};
boost::asio::awaitable<Result<ContactsPage>> list_contacts(state::AppState& state);

boost::asio::awaitable<Result<void>> hide_contact(state::AppState& state, std::string address);
boost::asio::awaitable<Result<void>> unhide_contact(state::AppState& state, std::string address);

// At most `limit` rows (8 when none, never more than 50).
boost::asio::awaitable<Result<std::vector<Contact>>> suggest_contacts(state::AppState& state, std::string query,
                                                                      std::optional<std::int64_t> limit);

// The number of addresses after the rebuild, run on the blocking pool.
boost::asio::awaitable<Result<std::int64_t>> rebuild_contacts(state::AppState& state);

}  // namespace kelv::core::commands::contacts
