// The one signed-in IMAP session of an offline download, reused from
// folder to folder: a new session per folder would sign in again each
// time, which servers that count sign-ins answer by locking the address
// out. A new one is opened only after a failure left the last unusable (or
// the server closed it, as it does with BYE when the selected folder is
// deleted); it logs out when the pass ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"

namespace kelv::core::sync {

// Opens a signed-in session in place of connect_imap to the target (the
// tests' scripted peers, which speak no TLS).
using SessionOpener = std::function<boost::asio::awaitable<Result<mail::imap::ImapClient>>()>;

struct PassSession {
  mail::imap::ImapTarget target;
  mail::imap::SessionCredential credential;
  std::optional<mail::imap::ImapClient> client;
  bool qresync = false;
  std::string name;  // the folder selected, empty before the first
  mail::imap::MailboxInfo info;
  bool refused = false;  // the last SELECT was answered NO
  SessionOpener open;    // connect_imap unless set

  bool usable() const { return client && !client->broken(); }
  // The session a step works on: select and reopen open it before any step
  // runs, so that none is a programming error.
  mail::imap::ImapClient& current();

  // A new session, in place of the last one.
  boost::asio::awaitable<Result<mail::imap::ImapClient*>> connect();
  // The session when it is still usable, else a new one.
  boost::asio::awaitable<Result<mail::imap::ImapClient*>> connected();
  // Selects `folder`, on the session when it is still usable, else on a new
  // one; a session lost while selecting is replaced once.
  boost::asio::awaitable<Result<mail::imap::ImapClient*>> select(std::string folder);
  // Whether the server still lists `folder` under that exact name (a LIST
  // that fails counts as listed: nothing is dropped on a doubt).
  boost::asio::awaitable<bool> still_listed(const std::string& folder);
  // The pass is over: a LOGOUT, whose answer changes nothing.
  boost::asio::awaitable<void> log_out();
  // A new session on the same folder, after a failed command.
  boost::asio::awaitable<Result<mail::imap::ImapClient*>> reopen();
  // The session when it is still usable, else a new one on the same folder.
  boost::asio::awaitable<Result<mail::imap::ImapClient*>> usable_or_reopened();
};

}  // namespace kelv::core::sync
