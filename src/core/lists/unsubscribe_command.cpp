#include "core/lists/unsubscribe_command.h"

#include "core/mail/imap/protocol/connect.h"
#include "core/oauth/session_credentials.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"

namespace kelv::core::lists {

namespace {

struct Loaded {
  records::Account account;
  // The secret, when reading the message needed it.
  std::optional<mail::imap::SessionCredential> credential;
  UnsubscribeTarget target;
};

boost::asio::awaitable<Result<Loaded>> load(const shim::AppHandle& app, const std::string& account_id,
                                            const std::string& folder, std::uint32_t uid) {
  auto db = state::database_handle(state::app_state(app));
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  std::optional<mail::imap::SessionCredential> credential;
  auto target = co_await load_unsubscribe_target(**db, *account, credential, folder, uid);
  if (!target) co_return fail(std::move(target.error()));
  co_return Loaded{std::move(*account), std::move(credential), std::move(*target)};
}

}  // namespace

boost::asio::awaitable<bool> can_unsubscribe(shim::AppHandle app, std::string account_id, std::string folder,
                                             std::uint32_t uid) {
  auto loaded = co_await load(app, account_id, folder, uid);
  co_return loaded && unsubscribe_allowed(loaded->target);
}

boost::asio::awaitable<Result<UnsubscribeOutcome>> unsubscribe_message(shim::AppHandle app, std::string account_id,
                                                                       std::string folder, std::uint32_t uid,
                                                                       std::optional<kelv::net::FetchConfig> one_click) {
  auto loaded = co_await load(app, account_id, folder, uid);
  if (!loaded) co_return fail(std::move(loaded.error()));
  const records::Account account = loaded->account;
  // The mail goes out with the secret the message was loaded with, or,
  // when the message came from the cache or the local store, with the one
  // asked for when a mail is really sent.
  auto credential = std::make_shared<std::optional<mail::imap::SessionCredential>>(std::move(loaded->credential));
  MailtoSender send = [account, credential](const records::NewEmail& mail) -> boost::asio::awaitable<Result<void>> {
    if (!*credential) {
      auto c = co_await oauth::session_credentials(account);
      if (!c) co_return fail(std::move(c.error()));
      *credential = std::move(*c);
    }
    co_return co_await send_mailto_unsubscribe(account, **credential, mail);
  };
  // A named value: g++ 12 mishandles a conditional's temporary inside a
  // co_await expression.
  kelv::net::FetchConfig config = one_click ? std::move(*one_click) : one_click_fetch_config();
  co_return co_await unsubscribe_target(loaded->target, std::move(config), std::move(send));
}

}  // namespace kelv::core::lists
