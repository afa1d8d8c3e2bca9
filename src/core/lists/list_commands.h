// List commands by mail: people write "subscribe" or "unsubscribe" (French,
// English or German words) to a list's command address, one of the user's
// own mailboxes; each command is passed to the lists service, which does
// the subscribing with its own confirmation mail. A command is acted on
// only when the sender's domain passed DMARC with an aligned From, as
// recorded by the account's own provider: anyone can write any From.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/lists/command_mark.h"
#include "base/error.h"
#include "core/lists/lists_service.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/records/message.h"
#include "core/records/meta.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::lists {

enum class ListAction { Subscribe, Unsubscribe };
std::string_view list_action_name(ListAction a);  // "subscribe", "unsubscribe"

struct ListCommand {
  ListAction action = ListAction::Subscribe;
  std::optional<std::string> list;  // the word after the command word
  bool operator==(const ListCommand&) const = default;
};

// One or two words, the first a command word, after trimming, lower-casing
// and folding French accents.
std::optional<ListCommand> parse_list_command(std::string_view subject);

struct ListCommandAddress {
  std::string id, slug, name, commandAddress;  // commandAddress in lower case
  bool operator==(const ListCommandAddress&) const = default;
};

// With a designation, the first list whose slug equals it; without, the
// only list when there is exactly one.
std::optional<ListCommandAddress> find_list_for_command(const std::vector<ListCommandAddress>& lists,
                                                        const std::optional<std::string>& designation);

// The user's lists that have a command address, fetched at most every 600
// seconds (on the process clock); never fails: the cached or an empty list.
boost::asio::awaitable<std::vector<ListCommandAddress>> list_command_addresses(
    const std::function<Result<ListsSession>()>& lists);
// Forgets the cached table.
void list_command_cache_clear();

struct ListMailCommandEvent {
  std::string listName, action, email, result;
};

struct ListCommandEnv {
  storage::CacheDb* db = nullptr;
  // Keeps `db` open for the task when the caller shares it.
  std::shared_ptr<storage::CacheDb> db_owner;
  records::Account account;
  std::function<Result<ListsSession>()> lists;
  // The authentication results of the messages (by UID) as the account's
  // own provider recorded them; a message without any is not acted on.
  std::function<boost::asio::awaitable<Result<std::map<std::uint32_t, records::AuthResults>>>(
      std::vector<std::uint32_t>)>
      auth_of;
  std::function<void(const ListMailCommandEvent&)> emit;
};

// Handles the batch, then remembers `mark` under the account's key (not
// when the account is no command address).
boost::asio::awaitable<void> process_list_mail_commands(ListCommandEnv env,
                                                        std::vector<records::MailListItem> messages,
                                                        std::uint32_t mark);

// The first Authentication-Results header of each INBOX message, kept only
// when the account's own provider wrote it.
boost::asio::awaitable<Result<std::map<std::uint32_t, records::AuthResults>>> inbox_auth_results(
    const records::Account& account, const mail::imap::SessionCredential& credential, std::vector<std::uint32_t> uids,
    mail::imap::ConnectOptions options = {});

}  // namespace kelv::core::lists
