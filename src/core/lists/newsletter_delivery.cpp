/*
 * Supplies the two outward steps of a newsletter run: a callable that sends each copy over one
 * shared SMTP transport, and a function that files the sender's own copy according to the
 * account's protocol. A failed send comes back to the caller as text, while the outcome of the
 * filing is dropped.
 */
#include "core/lists/newsletter_delivery.h"

#include <memory>

#include "core/mail/imap/detail.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/imap/sent_copy.h"
#include "core/mail/smtp/login_secret.h"
#include "core/mail/smtp/transport.h"

namespace kelv::core::lists {

Result<CopySender> smtp_copy_sender(const records::Account& account, const mail::imap::SessionCredential& credential,
                                    mail::smtp::SessionOptions options,
                                    std::optional<std::string> pinned_cert_sha256) {
  auto transport = mail::smtp::smtp_transport_build(mail::smtp::smtp_server_of(account, std::move(pinned_cert_sha256)),
                                                    mail::smtp::login_secret_of(credential), std::move(options));
  if (!transport) return fail(std::move(transport.error()));
  auto shared = std::make_shared<mail::smtp::SmtpTransport>(std::move(*transport));
  // The captured pointer lives in the callable, not in the coroutine it starts, so the callable
  // and the `copy` passed by reference must both outlive the awaited send.
  return CopySender([shared](const mail::mime::BuiltMessage& copy)
                        -> boost::asio::awaitable<std::expected<void, std::string>> {
    auto sent = co_await shared->send(copy.envelope, copy.bytes);
    if (!sent) co_return std::unexpected(sent.error().text.render(base::texts::interface_lang()));
    co_return std::expected<void, std::string>{};
  });
}

boost::asio::awaitable<void> keep_newsletter_sent_copy(storage::CacheDb& db, const records::Account& account,
                                                       const mail::imap::SessionCredential& credential,
                                                       const mail::mime::BuiltMessage& copy) {
  // POP3 offers no folder on the server to append to, so the copy is saved locally and the IMAP
  // step below is skipped.
  if (account.protocol == records::IncomingProtocol::Pop3) {
    (void)commands::mailbox::save_local_sent_copy(db, account.id, copy.bytes);
    co_return;
  }
  (void)co_await mail::imap::copy_to_sent(account, mail::imap::imap_target_of(account), credential, copy.message_id,
                                          copy.bytes);
}

}  // namespace kelv::core::lists
