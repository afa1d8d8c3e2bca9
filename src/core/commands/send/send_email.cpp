#include "core/commands/send/send_email.h"

#include <optional>

#include "core/collections/command_lists.h"
#include "core/commands/send/secured_send.h"
#include "core/commands/send/sign_in.h"
#include "core/mail/smtp/login_secret.h"
#include "core/commands/shared/mail_routines.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/imap/sent_copy.h"
#include "core/mail/mime/forward.h"
#include "core/mail/mime/writer.h"
#include "core/mail/smtp/dsn.h"
#include "base/text/header_text.h"
#include "base/text/values.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/contacts.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/features/receipts.h"
#include "core/sync/account_status.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include <mutex>
#include <set>

#include "core/mail/smtp/client.h"
#include "core/net/tls_stream.h"
#include "core/records/codec.h"
#include "base/texts/core_texts.h"

namespace kelv::core::commands::send {

namespace asio = boost::asio;
using mail::imap::SessionCredential;
using records::Account;
using records::SentCopyOutcome;

namespace {

std::int64_t unix_now() { return shim::clock().unix_millis() / 1000; }

void report_if_refused(const shim::AppHandle& handle, const Account& account, const CoreError& error,
                       bool outgoing) {
  // A refused secret (before any server was asked) is the account's; a
  // refusal of the outgoing server's AUTH is that server's alone.
  if (sign_in_refused(error))
    sync::report_account_status(handle, account, sync::AccountStatus::RefusedCredentials, "", std::nullopt,
                                /*outgoing=*/outgoing);
  // The outgoing server's certificate: told as the watcher tells the
  // incoming one's, so that the user can look at it.
  else if (auto refused = net::refused_certificate(error))
    sync::report_account_status(handle, account, sync::AccountStatus::RefusedCertificate, error.text(), refused,
                                /*outgoing=*/true);
}

CoreError original_not_found() {
  return CoreError::not_found(base::texts::CoreText::CommandsSend_original_message_not_found);
}

// The original of a forward as the attachments it contributes.
asio::awaitable<Result<std::vector<mail::mime::PreparedAttachment>>> forwarded_attachments(
    storage::CacheDb& db, const records::ForwardRef& forward, const SendOptions& options) {
  auto source = storage::account_get(db, forward.accountId);
  if (!source) co_return fail(std::move(source.error()));
  std::optional<std::string> raw;
  if (source->protocol == records::IncomingProtocol::Pop3) {
    auto stored = storage::local_message_raw_get(db, source->id, forward.folder, forward.uid);
    if (!stored) co_return fail(std::move(stored.error()));
    raw = std::move(*stored);
  } else {
    auto credential = co_await credential_for(*source, options.credentials);
    if (!credential) co_return fail(std::move(credential.error()));
    auto target = options.imap_target ? *options.imap_target : mail::imap::imap_target_of(*source);
    std::vector<std::uint32_t> uids{forward.uid};
    auto fetched = co_await mail::imap::fetch_raw_bodies(std::move(target), std::move(*credential), forward.folder,
                                                         std::move(uids));
    if (!fetched) co_return fail(std::move(fetched.error()));
    if (!fetched->empty() && !fetched->front().empty()) raw = std::move(fetched->front());
  }
  if (!raw) co_return fail(original_not_found());
  if (raw->size() > kMaxForwardedOriginal)
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsSend_original_message_too_large_to_forward));
  co_return mail::mime::forward_attachments(*raw, forward.asAttachment);
}

struct Sent {
  std::string message_id;
  std::string bytes;
};

asio::awaitable<Result<Sent>> deliver(const mail::smtp::SmtpServer& server, const mail::smtp::LoginSecret& secret,
                                      const mail::mime::OutgoingMessage& message, bool request_dsn,
                                      const SendOptions& options, mail::smtp::AcceptedHook on_accepted = {}) {
  const mail::mime::Envelope envelope{message.sender, message.recipients};
  auto sent = co_await mail::smtp::send_smtputf8_aware(server, secret, envelope, message.message_id, message.bytes,
                                                       request_dsn, options.smtp, std::move(on_accepted));
  if (!sent) co_return fail(std::move(sent.error()));
  co_return Sent{std::move(sent->first), std::move(sent->second)};
}

void record_what_sending_teaches(storage::CacheDb& db, const Account& account, const records::NewEmail& message,
                                 const std::string& message_id) {
  auto log = log::get("send");
  const auto recipients = collections::outgoing_recipients(message);
  const bool shareable = !mail::imap::account_is_google_oauth(account);
  if (auto r = storage::contacts_record_sent(db, recipients, unix_now(), shareable); !r)
    log->warn("contacts non mis à jour après l'envoi : {}", r.error().text());
  if (!message.requestReadReceipt) return;
  if (auto r = storage::receipts_requested_save(db, account.id, base::text::strip_angle_brackets(message_id),
                                                collections::receipt_recipients(recipients), unix_now());
      !r)
    log->warn("demande d'accusé non retenue : {}", r.error().text());
}

// What a message is made of, as the store keys its send record: the same
// message sent again (after a send whose end was never answered) has the
// same digest, and so keeps its Message-ID, so that the recipients'
// programs can tell the two copies are one message.
std::string attempt_of(const std::string& account_id, const records::NewEmail& message,
                       const std::optional<records::ForwardRef>& forward, const std::optional<records::Scheme>& scheme) {
  std::string k = account_id;
  k += '\0';
  k += records::write_json(message);
  if (forward) k += '\0' + records::write_json(*forward);
  if (scheme) k += '\0' + std::to_string(static_cast<int>(*scheme));
  return base::text::sha256_hex(k);
}

// The send records of sends running in this process: the next start's
// look at interrupted sends leaves them alone.
class RunningSends {
 public:
  void add(std::int64_t id) {
    std::lock_guard lock(mutex_);
    ids_.insert(id);
  }
  void remove(std::int64_t id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
  }
  bool contains(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return ids_.contains(id);
  }

 private:
  std::mutex mutex_;
  std::set<std::int64_t> ids_;
};

RunningSends& running_sends() {
  static RunningSends r;
  return r;
}

// The send record of one message, from before its data goes out to the
// end of its send; what is left of it when the send ends early stays in
// the store for the next start.
struct SendRecordGuard {
  storage::CacheDb& db;
  std::int64_t id = 0;
  ~SendRecordGuard() {
    if (id) running_sends().remove(id);
  }
  void forget() {
    if (!id) return;
    if (auto r = storage::send_record_remove(db, id); !r)
      log::get("send")->warn("trace d'envoi non retirée : {}", r.error().text());
  }
  // Run as the server accepts the message, before its QUIT: from then on
  // a kill leaves a record that says it was taken, and the next start
  // makes its Sent copy instead of telling the user it may have gone out.
  mail::smtp::AcceptedHook accepted(const mail::mime::OutgoingMessage& out) {
    return [this, &out] {
      if (!id) return;
      if (auto r = storage::send_record_accepted(db, id, out.bytes); !r)
        log::get("send")->warn("trace d'envoi non mise à jour : {}", r.error().text());
    };
  }
};

Result<void> record_send(SendRecordGuard& guard, const Account& account, const std::string& attempt,
                         const records::NewEmail& message, const mail::mime::OutgoingMessage& out) {
  storage::SendRecord r;
  r.account_id = account.id;
  r.attempt = attempt;
  r.message_id = out.message_id;
  r.recipients = out.recipients;
  r.subject = message.subject;
  r.bytes = out.bytes;
  r.created_at = unix_now();
  auto id = storage::send_record_begin(guard.db, r);
  if (!id) return fail(std::move(id.error()));
  guard.id = *id;
  running_sends().add(*id);
  return {};
}

}  // namespace

base::texts::CodedText text_answer_lost() { return base::texts::CoreText::CommandsSend_the_connection_to_the_outgoing_server; }

Result<SentCopyOutcome> sent_copy_or_partial(const SendOutcome& outcome) {
  if (outcome.partial()) return fail(CoreError::message(partial_bcc_notice(outcome.bcc_failures)));
  return outcome.sent_copy;
}

asio::awaitable<Result<SendOutcome>> send_email(shim::AppHandle handle, const state::AppState& app,
                                                std::string account_id, records::NewEmail message,
                                                std::optional<records::ForwardRef> forward,
                                                std::optional<records::Scheme> scheme, SendOptions options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  auto credential = co_await credential_for(*account, options.credentials);
  if (!credential) {
    report_if_refused(handle, *account, credential.error(), /*outgoing=*/false);
    co_return fail(std::move(credential.error()));
  }

  std::vector<mail::mime::PreparedAttachment> extra;
  if (forward) {
    auto items = co_await forwarded_attachments(**db, *forward, options);
    if (!items) co_return fail(std::move(items.error()));
    extra = std::move(*items);
  }
  const auto attempt = attempt_of(account_id, message, forward, scheme);
  auto earlier_id = storage::send_record_uncertain_id(**db, account_id, attempt);
  if (!earlier_id) co_return fail(std::move(earlier_id.error()));
  auto built = mail::mime::build_outgoing_with_id(*account, message, extra, mail::mime::FileAccess::LocalUser,
                                                  *earlier_id);
  if (!built) co_return fail(std::move(built.error()));
  extra.clear();
  // The main message's send is kept in the store before its data goes
  // out. When it fails without the server's answer to its final "."
  // nothing is known: the record stays (a resend keeps its Message-ID) and
  // the user reads that it may have arrived; after a refusal it goes.
  SendRecordGuard record{**db};
  auto main_failed = [&](CoreError error) -> CoreError {
    report_if_refused(handle, *account, error, /*outgoing=*/true);
    if (!mail::smtp::smtp_answer_lost(error)) {
      record.forget();
      return error;
    }
    log::get("send")->warn("envoi sans réponse du serveur après la fin du message : {}", error.text());
    return CoreError::message(text_answer_lost());
  };

  const auto server = mail::smtp::smtp_server_of(*account, options.smtp_pinned_cert_sha256);
  const auto secret = mail::smtp::login_secret_of(*credential);
  const bool dsn = message.requestDeliveryNotification;
  Sent kept;
  std::vector<BccFailure> bcc_failures;
  if (!scheme) {
    // A plain message goes out once, to every To, Cc and Bcc address of its
    // envelope; its bytes name no Bcc recipient.
    if (auto r = record_send(record, *account, attempt, message, *built); !r) co_return fail(std::move(r.error()));
    auto sent = co_await deliver(server, secret, *built, dsn, options, record.accepted(*built));
    if (!sent) co_return fail(main_failed(std::move(sent.error())));
    kept = std::move(*sent);
  } else {
    auto preparing = spawn_prepare_secured_send(*db, *account, message, std::move(*built), *scheme,
                                                options.gpg_home, unix_now());
    auto prepared = co_await preparing.join();
    if (!prepared) co_return fail(task_error(preparing.id(), prepared.error()));
    if (!*prepared) co_return fail(std::move(prepared->error()));
    SecuredSendPlan& plan = **prepared;
    // The To/Cc copy first, then each Bcc copy in its own transaction.
    if (plan.main) {
      if (auto r = record_send(record, *account, attempt, message, *plan.main); !r)
        co_return fail(std::move(r.error()));
      auto sent = co_await deliver(server, secret, *plan.main, dsn, options, record.accepted(*plan.main));
      if (!sent) co_return fail(main_failed(std::move(sent.error())));
      kept = std::move(*sent);
    } else {
      kept = {plan.message_id, std::move(plan.sent_bytes)};
    }
    std::optional<CoreError> first_bcc_error;
    for (auto& copy : plan.bcc_copies) {
      auto sent = co_await deliver(server, secret, copy.message, dsn, options);
      if (sent) continue;
      if (!first_bcc_error) first_bcc_error = sent.error();
      bcc_failures.push_back({copy.address, sent.error().text_arg()});
    }
    // Without a To/Cc copy, a message that no Bcc copy left was not sent.
    if (!plan.main && first_bcc_error && bcc_failures.size() == plan.bcc_copies.size())
      co_return fail(main_failed(std::move(*first_bcc_error)));
  }

  // The main message left: from here on nothing fails the send. The
  // outgoing server took the credentials, so its refusal, if one was
  // shown, is over. Until its Sent copy is made, the record says the
  // server took it (written at its acceptance).
  sync::report_credentials_accepted(handle, *account, /*outgoing=*/true);
  record_what_sending_teaches(**db, *account, message, kept.message_id);
  SendOutcome outcome;
  outcome.message_id = kept.message_id;
  outcome.bcc_failures = std::move(bcc_failures);
  if (account->protocol == records::IncomingProtocol::Pop3) {
    outcome.sent_copy = commands::mailbox::save_local_sent_copy(**db, account->id, kept.bytes);
    emit_inbox_changed(handle, account->id);
  } else {
    auto target = options.imap_target ? *options.imap_target : mail::imap::imap_target_of(*account);
    outcome.sent_copy = co_await mail::imap::copy_to_sent(*account, std::move(target), std::move(*credential),
                                                          kept.message_id, std::move(kept.bytes));
  }
  // A Sent copy that failed is made at a later start, from the record.
  if (outcome.sent_copy != SentCopyOutcome::Failed) record.forget();
  co_return outcome;
}

asio::awaitable<Result<std::vector<storage::SendRecord>>> resume_interrupted_sends(shim::AppHandle handle,
                                                                                   const state::AppState& app,
                                                                                   std::string account_id,
                                                                                   SendOptions options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto records = storage::send_records_list(**db);
  if (!records) co_return fail(std::move(records.error()));
  auto log = log::get("send");
  std::vector<storage::SendRecord> uncertain;
  for (auto& r : *records) {
    if (r.account_id != account_id || running_sends().contains(r.id)) continue;
    if (r.state == "sending") {
      // Told by the caller's notice, which marks it once seen.
      log->debug("envoi interrompu de {} : peut-être remis ({})", r.message_id, account_id);
      uncertain.push_back(std::move(r));
      continue;
    }
    if (r.state != "accepted") continue;
    auto account = storage::account_get(**db, r.account_id);
    if (!account) co_return fail(std::move(account.error()));
    SentCopyOutcome copied = SentCopyOutcome::Failed;
    if (account->protocol == records::IncomingProtocol::Pop3) {
      copied = commands::mailbox::save_local_sent_copy(**db, account->id, r.bytes);
      emit_inbox_changed(handle, account->id);
    } else {
      auto credential = co_await credential_for(*account, options.credentials);
      if (!credential) {
        log->warn("copie « Envoyés » de {} remise à plus tard : {}", r.message_id, credential.error().text());
        continue;
      }
      auto target = options.imap_target ? *options.imap_target : mail::imap::imap_target_of(*account);
      copied = co_await mail::imap::copy_to_sent(*account, std::move(target), std::move(*credential), r.message_id,
                                                 r.bytes);
    }
    if (copied == SentCopyOutcome::Failed) continue;
    log->info("copie « Envoyés » de {} faite après un envoi interrompu", r.message_id);
    if (auto d = storage::send_record_remove(**db, r.id); !d) co_return fail(std::move(d.error()));
  }
  co_return uncertain;
}

Result<void> mark_send_told(const state::AppState& app, std::int64_t record_id) {
  auto db = state::database_handle(app);
  if (!db) return fail(std::move(db.error()));
  return storage::send_record_told(**db, record_id);
}

}  // namespace kelv::core::commands::send
