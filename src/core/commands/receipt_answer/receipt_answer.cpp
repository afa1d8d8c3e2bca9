/*
 * The message is loaded first, because it names the address that wants the receipt; the receipt is
 * then built and sent over SMTP, and the message is marked in the cache and, for IMAP accounts, on
 * the server. The order matters: every failure before or during delivery returns with no mark set,
 * so the request can still be answered later. After delivery, errors are only logged. An ignored
 * request skips straight to the marks, and there a failed cache mark is returned to the caller.
 */
#include "core/commands/receipt_answer/receipt_answer.h"

#include <chrono>

#include "core/log_targets.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/compose/read_receipt.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/mime/address.h"
#include "core/mail/smtp/login_secret.h"
#include "core/mail/smtp/transport.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "shim/log.h"

namespace kelv::core::commands::receipt_answer {

using namespace mail;

namespace {

using namespace std::chrono_literals;

bool is_imap(const records::Account& a) { return a.protocol == records::IncomingProtocol::Imap; }

boost::asio::awaitable<Result<void>> send_receipt(storage::CacheDb& db, const records::Account& account,
                                                  const imap::SessionCredential& credential,
                                                  const ReceiptAnswer& answer, const ReceiptAnswerOptions& options) {
  // Three sources are tried: the cache row, then a download by UID for IMAP accounts, or the
  // locally stored copy for the others. An error from the cache ends the attempt, while a missing
  // row moves on to the next source.
  auto cached = storage::message_get(db, account.id, answer.folder, answer.uid);
  if (!cached) co_return fail(std::move(cached.error()));
  records::MailDetail message;
  if (auto& stored = *cached) {
    message = std::move(*stored);
  } else if (is_imap(account)) {
    const auto target = imap::imap_target_of(account);
    auto fetched = co_await imap::fetch_rfc822(target, credential, answer.folder, answer.uid);
    if (!fetched) co_return fail(std::move(fetched.error()));
    message = std::move(*fetched);
  } else {
    // The cache may have let the row go; the stored copy is the message.
    auto opened = mailbox::load_cached_detail(db, account.id, answer.folder, answer.uid);
    if (!opened) co_return fail(std::move(opened.error()));
    message = std::move(opened->detail);
  }
  if (!message.receiptTo) {
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsReceiptAnswer_message_does_not_request_a_read_receipt));
  }

  compose::ReceiptInput in{account.email, account.displayName, *message.receiptTo, message.messageId,
                           message.subject, options.read_at};
  auto bytes = compose::build_read_receipt(in);
  if (!bytes) co_return fail(std::move(bytes.error()));

  auto from = mime::parse_bare_address(account.email);
  if (!from) co_return fail(CoreError::invalid(std::string(from.error())));
  auto to = mime::parse_mailbox(*message.receiptTo);
  if (!to) co_return fail(CoreError::invalid(*message.receiptTo + " : " + std::string(to.error())));
  // The envelope needs bare addresses: the sender is parsed from the account's address, and only
  // the address part of the requested mailbox is kept, without its display name.
  const mime::Envelope envelope{*from, {to->addr}};

  auto transport = smtp::smtp_transport_build(smtp::smtp_server_of(account, options.smtp_pinned_cert_sha256),
                                              smtp::login_secret_of(credential), options.smtp);
  if (!transport) co_return fail(std::move(transport.error()));
  auto sent = co_await transport->send(envelope, *bytes);
  // Closed before the result is looked at, so that the connection ends after a failed delivery as
  // well as after a good one.
  co_await transport->close();
  if (!sent) co_return fail(std::move(sent.error().core));
  co_return Result<void>{};
}

}  // namespace

boost::asio::awaitable<Result<void>> answer_read_receipt(storage::CacheDb& db, const records::Account& account,
                                                         const imap::SessionCredential& credential,
                                                         const ReceiptAnswer& answer,
                                                         const ReceiptAnswerOptions& options) {
  auto log = kelv::log::get(log_targets::kReceipts);
  if (answer.send) {
    auto sent = co_await send_receipt(db, account, credential, answer, options);
    if (!sent) {
      log->warn("accusé de lecture : {}", sent.error().text());
      // Leaving here keeps the message unmarked; marking it now would silence a request that got
      // no answer.
      co_return sent;
    }
  }
  if (auto marked = storage::message_mdn_mark(db, account.id, answer.folder, answer.uid); !marked) {
    // The receipt is out: reporting a failure would invite a second one.
    if (!answer.send) {
      log->warn("accusé de lecture : {}", marked.error().text());
      co_return marked;
    }
    log->warn("accusé de lecture envoyé, marque locale non posée : {}", marked.error().text());
  }
  if (is_imap(account)) {
    // Stays empty when the keyword was stored; otherwise it holds the text of the connect, select
    // or store step that failed. It reaches the log only, and the function still succeeds.
    std::string why;
    const auto target = imap::imap_target_of(account);
    auto client = co_await imap::connect_imap(target, credential, options.imap);
    if (!client) {
      why = client.error().text();
    } else {
      // A UID has meaning only within the selected folder, so the select comes first and its
      // failure skips the store. The logout follows in either case.
      auto sel = co_await client->select(answer.folder, 30s);
      if (!sel) why = sel.error().text();
      else if (auto st = co_await client->uid_store(std::to_string(answer.uid), "+FLAGS", "($MDNSent)", 30s); !st)
        why = st.error().text();
      (void)co_await client->logout(5s);
    }
    if (!why.empty()) log->warn("mot-clé $MDNSent non posé : {}", why);
  }
  log->info("accusé de lecture : {}", answer.send ? "envoyé" : "ignoré");
  co_return Result<void>{};
}

}  // namespace kelv::core::commands::receipt_answer
