/*
 * Loads a message with the facts that decide whether its unsubscribe offer may be used, then
 * carries out the method chosen for that offer. Loading fills an UnsubscribeTarget from the cache,
 * the IMAP server or the local store; the permission check reads only that target. Carrying it out
 * ends in a POST, in a mail sent through the caller's callback, or in a link returned for the
 * caller to open. The account's secret is asked for only on the way to the IMAP server and is left
 * with the caller for later use.
 */
#include "core/lists/unsubscribe.h"

#include <chrono>
#include <string_view>

#include "core/collections/unsubscribe_redirect.h"
#include "core/commands/shared/folder_kinds.h"
#include "core/commands/shared/mail_routines.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/mail/mime/contents.h"
#include "core/mail/mime/unsubscribe.h"
#include "core/mail/mime/writer.h"
#include "core/mail/smtp/dsn.h"
#include "core/mail/smtp/login_secret.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/oauth/session_credentials.h"

namespace kelv::core::lists {

namespace {

bool allowed_scheme(const kelv::net::FetchConfig& config, const std::string& scheme) {
  for (const auto& s : config.allowed_schemes) {
    if (s == scheme) return true;
  }
  return false;
}

}  // namespace

// The limits for a request to an address that came out of a mail. They apply only to a caller that
// passes this config on, as the POST below uses whatever config it is given.
kelv::net::FetchConfig one_click_fetch_config() {
  kelv::net::FetchConfig c;
  c.user_agent = "Kelvaran";
  c.timeout = std::chrono::seconds(10);
  c.allowed_schemes = {"https"};
  c.max_redirects = 2;
  c.stop_at_refused_redirect = true;
  // The answer's body is never read: a little is enough.
  c.max_bytes = 64 * 1024;
  return c;
}

// Turns the fetch result into done or failed. The scheme is checked before a client exists, so a
// refused address causes no network traffic.
boost::asio::awaitable<Result<void>> post_one_click_unsubscribe(std::string address, kelv::net::FetchConfig config) {
  auto url = kelv::net::parse_url(address);
  if (!url) co_return fail(CoreError::invalid(url.error()));
  if (!allowed_scheme(config, url->scheme)) {
    co_return fail(CoreError::invalid(base::texts::CoreText::Lists_insecure_unsubscribe_address));
  }
  // Each redirect is vetted by the unsubscribe rule, against the schemes
  // this request allows.
  config.follow_redirect = [schemes = config.allowed_schemes](const std::string& target,
                                                              const std::vector<std::string>& requested) {
    const std::vector<std::string_view> allowed(schemes.begin(), schemes.end());
    return collections::unsubscribe_redirect_policy({target, requested}, allowed) ==
           collections::RedirectDecision::Follow;
  };
  auto client = kelv::net::FetchClient::create(std::move(config));
  if (!client) co_return fail(CoreError::message(client.error().text()));
  kelv::net::FetchRequest request;
  request.method = "POST";
  request.url = std::move(address);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = "List-Unsubscribe=One-Click";
  auto answer = co_await client->send(std::move(request));
  if (answer) co_return Result<void>{};
  const auto& e = answer.error();
  // An answer with an error status is reported with its number, apart from failures such as a
  // timeout, which carry the fetch error's own text.
  if (e.kind == kelv::net::FetchErrorKind::HttpStatus) {
    co_return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Lists_the_site_answered, e.number)));
  }
  // A body beyond the limit still came with a 2xx status.
  if (e.kind == kelv::net::FetchErrorKind::BodyTooLarge) co_return Result<void>{};
  co_return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Lists_could_not_unsubscribe, e.text())));
}

// Tries the cache, then the source that fits the account's protocol. `credential` is both input
// and output and is held by reference across suspensions, so it must outlive the call.
boost::asio::awaitable<Result<UnsubscribeTarget>> load_unsubscribe_target(
    storage::CacheDb& db, const records::Account& account, std::optional<mail::imap::SessionCredential>& credential,
    const std::string& folder, std::uint32_t uid) {
  auto cached = storage::message_get(db, account.id, folder, uid);
  if (!cached) co_return fail(std::move(cached.error()));
  UnsubscribeTarget target;
  // Two levels: a failed cache read has already returned above, while an empty optional only means
  // the message is not cached and leads to the other sources.
  if (auto& stored = *cached) {
    target.message = std::move(*stored);
  } else if (account.protocol == records::IncomingProtocol::Imap) {
    // A secret the caller already holds is reused; a new one is stored there before the fetch.
    if (!credential) {
      auto secret = co_await oauth::session_credentials(account);
      if (!secret) co_return fail(std::move(secret.error()));
      credential = std::move(*secret);
    }
    auto fetched = co_await mail::imap::fetch_rfc822(mail::imap::imap_target_of(account), *credential, folder, uid);
    if (!fetched) co_return fail(std::move(fetched.error()));
    target.message = std::move(*fetched);
  } else {
    // The local store's copy, read without marking the message read.
    auto local = commands::mailbox::local_message_detail(db, account.id, folder, uid);
    if (!local) co_return fail(std::move(local.error()));
    target.message = std::move(*local);
  }
  // Done for all three sources, and before anyone can ask for permission: the check trusts the
  // authentication results left in the message, so those written by another server must be gone by
  // then.
  target.message = commands::filter_by_same_provider(std::move(target.message), account.imapHost);
  target.folder_role = commands::folder_role_of(db, account.id, folder);
  co_return target;
}

// Weighs the offer, the authentication results and the folder's role together, so a target must be
// fully loaded before it is asked about.
bool unsubscribe_allowed(const UnsubscribeTarget& target) {
  return mail::mime::one_click_trusted(target.message.meta.unsubscribe, target.message.meta.auth, target.folder_role);
}

// Checks the permission itself, so a caller need not have asked first. `target` is borrowed until
// the coroutine ends, and `offer` below refers into it.
boost::asio::awaitable<Result<UnsubscribeOutcome>> unsubscribe_target(const UnsubscribeTarget& target,
                                                                      kelv::net::FetchConfig one_click,
                                                                      MailtoSender send_mail) {
  const auto& unsubscribe = target.message.meta.unsubscribe;
  if (!unsubscribe || !unsubscribe_allowed(target)) {
    co_return fail(CoreError::invalid(base::texts::CoreText::Lists_unsubscribe_unavailable_for_this_message));
  }
  const auto& offer = *unsubscribe;
  const auto choice = mail::mime::unsubscribe_method(offer);
  // A link and a one-click choice each come with their address: without
  // one there is no method.
  switch (choice.method) {
    case mail::mime::UnsubscribeMethod::None: co_return fail(CoreError::invalid("no unsubscribe method"));
    case mail::mime::UnsubscribeMethod::Link:
      if (!choice.link) co_return fail(CoreError::invalid("no unsubscribe method"));
      // Nothing has been sent at this point: the address in the outcome tells the caller that the
      // user still has to finish in the browser.
      co_return UnsubscribeOutcome{*choice.link};
    case mail::mime::UnsubscribeMethod::OneClick: {
      if (!choice.link) co_return fail(CoreError::invalid("no unsubscribe method"));
      auto posted = co_await post_one_click_unsubscribe(*choice.link, std::move(one_click));
      if (posted) co_return UnsubscribeOutcome{};
      // The POST's error is returned only when there is no mail to fall back on. Otherwise it is
      // dropped and the result of the mail becomes the result of the whole call.
      if (!offer.mailto) co_return fail(std::move(posted.error()));
      break;
    }
    case mail::mime::UnsubscribeMethod::Mailto: break;
  }
  // Reached by the mailto method and by a one-click POST that failed; the other cases have
  // returned.
  auto mail = mail::mime::mailto_unsubscribe_message(offer);
  if (!mail) co_return fail(CoreError::invalid("no mailto"));
  auto sent = co_await send_mail(*mail);
  if (!sent) co_return fail(std::move(sent.error()));
  co_return UnsubscribeOutcome{};
}

// Builds the message and sends it over SMTP with the given secret. A build error returns before
// any connection is made.
boost::asio::awaitable<Result<void>> send_mailto_unsubscribe(const records::Account& account,
                                                             const mail::imap::SessionCredential& credential,
                                                             const records::NewEmail& mail,
                                                             mail::smtp::SessionOptions options,
                                                             std::optional<std::string> pinned_cert_sha256) {
  auto built = mail::mime::build_outgoing_with_id(account, mail, {});
  if (!built) co_return fail(std::move(built.error()));
  // The envelope sender is the one the builder found, or the account's own address when it gave
  // none. The recipients are copied here, before the bytes are moved out of `built`.
  mail::mime::Envelope envelope{built->sender ? built->sender : std::optional<std::string>(account.email),
                                built->recipients};
  auto sent = co_await mail::smtp::send_smtputf8_aware(
      mail::smtp::smtp_server_of(account, std::move(pinned_cert_sha256)), mail::smtp::login_secret_of(credential),
      envelope, built->message_id, std::move(built->bytes), false, std::move(options));
  if (!sent) co_return fail(std::move(sent.error()));
  co_return Result<void>{};
}

}  // namespace kelv::core::lists
