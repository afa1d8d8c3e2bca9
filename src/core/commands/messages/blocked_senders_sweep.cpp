#include "core/commands/messages/blocked_senders_sweep.h"

#include <chrono>
#include <optional>

#include "core/collections/command_lists.h"
#include "core/commands/messages/account_session.h"
#include "core/commands/rules/blocked_senders.h"
#include "core/commands/rules/blocked_sweep.h"
#include "core/commands/shared/mail_routines.h"
#include "core/storage/db/accounts.h"
#include "shim/log.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<Result<std::uint64_t>> apply_blocked_senders(shim::AppHandle handle, state::AppState& state,
                                                            std::vector<std::string> addresses) {
  // Even a list left empty visits every IMAP account (sign-in, SELECT,
  // LOGOUT): an account that cannot be reached is logged all the same.
  const auto blocked = collections::valid_blocked_addresses(addresses);
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto accounts = storage::account_list(**db);
  if (!accounts) co_return fail(std::move(accounts.error()));
  std::uint64_t total = 0;
  // An account out of reach is passed over; when none could be reached
  // the sweep failed, which is not the same as nothing to sweep. With no
  // address to look for there was nothing to sweep either way: 0.
  bool reached = false;
  std::optional<CoreError> last_error;
  for (const auto& account : *accounts) {
    if (account.protocol == records::IncomingProtocol::Pop3) continue;
    auto session = co_await open_account_session(account);
    Result<void> selected = fail(CoreError::invalid("no session"));
    if (!session) selected = fail(std::move(session.error()));
    else selected = co_await select_folder(*session, "INBOX");
    if (!selected) {
      log::get("commands")->warn("expéditeurs bloqués : {} passée : {}", account.email, selected.error().text());
      last_error = selected.error();
      continue;
    }
    reached = true;
    const auto moved = co_await rules::sweep_blocked_senders(*session, **db, account, blocked);
    (void)co_await session->logout(5s);
    total += moved;
    if (moved > 0) emit_inbox_changed(handle, account.id);
  }
  if (!reached && last_error && !blocked.empty()) co_return fail(std::move(*last_error));
  co_return total;
}

}  // namespace kelv::core::commands::messages
