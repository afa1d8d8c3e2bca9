// What every mail command starts with: the database (waiting while it is
// being opened) and the account, and, for IMAP accounts, a signed-in
// session of its own.
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/state/app_state.h"
#include "core/state/db_cell.h"

namespace kelv::core::commands::messages {

struct AccountContext {
  state::DbCell::DbPtr db;
  records::Account account;
  bool is_pop3() const { return account.protocol == records::IncomingProtocol::Pop3; }
};

Result<AccountContext> account_context(const state::AppState& state, std::string_view account_id);

// The account's sign-in secret, then connect and sign in.
boost::asio::awaitable<Result<core::mail::imap::ImapClient>> open_account_session(records::Account account);

// SELECT of `folder`; a refusal becomes the IMAP error with the server's text.
boost::asio::awaitable<Result<void>> select_folder(core::mail::imap::ImapClient& session, std::string folder);

// Whether the server offers `capability`; false when CAPABILITY fails.
boost::asio::awaitable<bool> server_offers(core::mail::imap::ImapClient& session, std::string capability);

}  // namespace kelv::core::commands::messages
