// Leaving a mailing list from one of its messages: the offer of the
// message's List-Unsubscribe headers is used only when a DKIM signature
// that passed covers it and the message is not in spam; then one POST
// (RFC 8058), a mail to the list's mailto address, or the address handed to
// the browser, in that order of preference. A failed POST falls back to the
// mail when the offer has one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/smtp/session.h"
#include "core/records/account.h"
#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"
#include "net/fetch.h"

namespace kelv::core::lists {

// The one-click request: https only, 10 seconds, at most two redirects, a
// redirect that may not be followed standing as the final answer, and the
// guarded fetch's address policy (public addresses only) at every hop.
kelv::net::FetchConfig one_click_fetch_config();

// POST "List-Unsubscribe=One-Click" to the address; any 2xx answer is
// success.
boost::asio::awaitable<Result<void>> post_one_click_unsubscribe(std::string address, kelv::net::FetchConfig config);

// The message and the role of its folder; the authentication results kept
// only when the account's own provider wrote them.
struct UnsubscribeTarget {
  records::MailDetail message;
  records::FolderRole folder_role = records::FolderRole::Other;
};

// The cache first; a POP3 message from the local store; otherwise the IMAP
// server. The account's secret is needed only for the server: when
// `credential` holds none it is asked for then (oauth::session_credentials) and
// left in `credential` for a mail that may follow. A cached message is read
// without it, so a credential store that cannot answer does not stop it.
boost::asio::awaitable<Result<UnsubscribeTarget>> load_unsubscribe_target(
    storage::CacheDb& db, const records::Account& account, std::optional<mail::imap::SessionCredential>& credential,
    const std::string& folder, std::uint32_t uid);

bool unsubscribe_allowed(const UnsubscribeTarget& target);

// Nothing when the unsubscribe is done; the address to open in the browser
// otherwise.
using UnsubscribeOutcome = std::optional<std::string>;
using MailtoSender = std::function<boost::asio::awaitable<Result<void>>(const records::NewEmail&)>;

boost::asio::awaitable<Result<UnsubscribeOutcome>> unsubscribe_target(const UnsubscribeTarget& target,
                                                                      kelv::net::FetchConfig one_click,
                                                                      MailtoSender send_mail);

// The mailto message from the account, with a fresh Message-ID, through the
// account's SMTP server; no copy is kept.
boost::asio::awaitable<Result<void>> send_mailto_unsubscribe(const records::Account& account,
                                                             const mail::imap::SessionCredential& credential,
                                                             const records::NewEmail& mail,
                                                             mail::smtp::SessionOptions options = {},
                                                             std::optional<std::string> pinned_cert_sha256 = {});

}  // namespace kelv::core::lists
