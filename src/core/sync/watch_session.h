// One connected stretch of an account's watcher: sign in, select INBOX,
// catch up (list commands, receipt and notice scans, blocked senders), then
// wait in IDLE (renewed every 300 s). Only responses that change the
// folder (EXISTS, EXPUNGE, VANISHED, FETCH) end the wait; keep-alives are
// dropped. Each wake-up, in this order: follow the flags changed elsewhere
// into the cache, fetch what arrived, move blocked senders' mail to spam,
// mark read and archive muted conversations (when asked), store every new
// message's row, fetch the snippets a notice needs, scan
// for receipts and notices (when mail came), tell the interface
// (mail:inbox_changed), show the notices, hand the mail to the list bounce
// task, remember the highest UID notified, hand the mail to the list
// mail-command task.
#pragma once

#include <chrono>
#include <optional>

#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/credentials.h"
#include "core/sync/supervisor.h"

namespace kelv::core::sync {

struct WatchSessionOptions {
  // Where the session connects: the account's server unless set.
  std::optional<mail::imap::ImapTarget> target;
  // The account's credential; the stored secret unless set.
  mail::imap::CredentialSource credentials;
  std::chrono::milliseconds idle_renew = std::chrono::seconds(300);
};

// The IMAP watch session, for watcher_supervisor.
WatchSession imap_watch_session(WatchSessionOptions options = {});

}  // namespace kelv::core::sync
