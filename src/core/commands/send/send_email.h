// Sending one composed message from one account: the account and its
// secret, the original when forwarding, the built message, optional
// securing, SMTP, then what the sending teaches (contacts, a requested read
// receipt) and the copy of what was sent. Nothing is written before the
// server accepted the main message; after that nothing is undone, and a
// storage failure is logged while the send still counts as done.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/send/bcc_notice.h"
#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/smtp/session.h"
#include "core/records/account.h"
#include "core/records/outcomes.h"
#include "core/records/security.h"
#include "core/state/app_state.h"
#include "core/storage/db/send_records.h"
#include "shim/app_handle.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::send {

// The largest original a forward carries, whole, in memory.
inline constexpr std::size_t kMaxForwardedOriginal = 26'214'400;

// How the send went once the main message was accepted. `bcc_failures`
// lists the Bcc copies the server refused; when it is not empty the
// message reached its visible recipients only (partial success: never
// resend the whole message).
struct SendOutcome {
  records::SentCopyOutcome sent_copy = records::SentCopyOutcome::Failed;
  std::string message_id;
  std::vector<BccFailure> bcc_failures;
  bool partial() const { return !bcc_failures.empty(); }
};

// Where the servers are reached. Unset fields take the account's own
// settings and its stored secret.
struct SendOptions {
  std::optional<mail::imap::ImapTarget> imap_target;
  mail::imap::CredentialSource credentials;
  std::optional<std::string> smtp_pinned_cert_sha256;
  mail::smtp::SessionOptions smtp;
  mail::openpgp::GpgHome gpg_home;  // the user's keyring unless set
};

// A refused sign-in (of the secret or of the main message) marks the
// account as refusing its credentials through `handle`; a refused Bcc copy
// does not.
boost::asio::awaitable<Result<SendOutcome>> send_email(shim::AppHandle handle, const state::AppState& app,
                                                       std::string account_id, records::NewEmail message,
                                                       std::optional<records::ForwardRef> forward,
                                                       std::optional<records::Scheme> scheme,
                                                       SendOptions options = {});

// What the user reads when the connection dropped after the message's
// final "." and before the server's answer: the message may have arrived;
// check Sent, or send it again (it keeps its Message-ID).
base::texts::CodedText text_answer_lost();

// The account's sends a crash or a kill cut short (their records left in
// the store by an earlier run): a message the server took gets its Sent
// copy now; one whose end the server never answered is returned, oldest
// first, at every call until the user has seen that it may have been sent
// (mark_send_told), so that a notice lost to a kill or never looked at is
// given again. Sends running in this process are left alone.
boost::asio::awaitable<Result<std::vector<storage::SendRecord>>> resume_interrupted_sends(shim::AppHandle handle,
                                                                                          const state::AppState& app,
                                                                                          std::string account_id,
                                                                                          SendOptions options = {});

// The user has seen the notice of the interrupted send `record_id`: it is
// no longer returned by resume_interrupted_sends; its record stays, so that
// a resend keeps its Message-ID.
Result<void> mark_send_told(const state::AppState& app, std::int64_t record_id);

// The outcome as callers that carry only a copy code or a failure see it:
// the code, or a `Message` error saying the notice of a partial send
// (partial_bcc_notice).
Result<records::SentCopyOutcome> sent_copy_or_partial(const SendOutcome& outcome);

}  // namespace kelv::core::commands::send
