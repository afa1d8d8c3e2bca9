/*
 * Runs one OAuth sign-in from browser to parked tokens, and hands those tokens over once. Control
 * enters through oauth_sign_in, which races the flow against a cancel token held in the shared
 * state. The flow opens a loopback listener, sends the browser to the provider, checks the
 * redirect, exchanges the code, and tries the access token on IMAP and then SMTP. Only then are
 * the tokens stored in state.pending_oauth under a new id. A later take_pending_oauth call removes
 * them, and the two check functions compare them with the account they are meant for.
 */
#include "core/oauth/sign_in.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/mail/imap/protocol/connect.h"
#include "core/mail/mime/encode.h"
#include "core/mail/smtp/connection_test.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "core/net/mail_error.h"
#include "core/oauth/listener.h"
#include "core/oauth/pkce.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/provider_errors.h"
#include "core/oauth/token_requests.h"
#include "core/records/oauth.h"
#include "core/records/service.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"
#include "base/texts/core_texts.h"

extern char** environ;

namespace kelv::core::oauth {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  return base::text::ascii_lower(a) == base::text::ascii_lower(b);
}

// The caller must hold pending_oauth_mutex, since this erases from the shared map. No timer runs
// it: old entries go when another sign-in is parked or taken. An entry parked 9 min 59 s ago
// stays, and one parked exactly 10 minutes ago is removed.
void drop_stale(state::AppState& state) {
  const auto now = shim::clock().now();
  std::erase_if(state.pending_oauth, [&](const auto& e) { return now - e.second.parked_at >= kPendingLifetime; });
}

records::Security security_of(const std::string& text) {
  // "ssl"/"tls" and "starttls"; the built-in configurations name nothing else.
  return records::parse_security(text).value_or(records::Security::None);
}

// Races the redirect against a sleep; the side that finishes first cancels the other. The variant
// index follows the operand order, so 1 means the sleep won. Index 0 holds a Result that can
// itself be an error.
asio::awaitable<Result<CallbackQuery>> wait_with_limit(LoopbackListener& listener, std::string state,
                                                       std::chrono::seconds limit) {
  auto wait = wait_for_redirect(listener, std::move(state));
  auto sleep = shim::clock().sleep_for(limit);
  auto race = std::move(wait) || std::move(sleep);
  auto outcome = co_await std::move(race);
  if (outcome.index() == 1) co_return fail(CoreError::message(oauth_timeout_error()));
  co_return std::move(std::get<0>(outcome));
}

// The connection attempt is the whole test: a client that comes back counts as proof, and the
// session is then closed. Host, port and security come from the provider's configuration, not from
// the user.
asio::awaitable<Result<void>> prove_imap(const ProviderConfig& config, const std::string& address,
                                         const std::string& access_token, const SignInOptions& options) {
  mail::imap::ImapTarget target;
  target.host = config.imap.host;
  target.port = config.imap.port;
  // The configured text goes through the enum and back to a name because this target holds
  // security as a string, while the SMTP server below takes the enum itself.
  target.security = std::string(records::enum_name(security_of(config.imap.security)));
  target.pinned_cert_sha256 = options.imap_pinned_cert;
  target.user = address;
  mail::imap::SessionCredential credential;
  credential.value = mail::imap::SessionCredential::AccessToken{access_token};
  mail::imap::ConnectOptions connect_options;
  auto connecting = mail::imap::connect_imap(std::move(target), credential, connect_options);
  auto client = co_await std::move(connecting);
  if (!client) co_return fail(client.error());
  auto bye = client->logout(std::chrono::seconds(15));
  co_await std::move(bye);  // its outcome changes nothing
  co_return Result<void>{};
}

asio::awaitable<Result<void>> prove_smtp(const ProviderConfig& config, const std::string& address,
                                         const std::string& access_token, const SignInOptions& options) {
  mail::smtp::SmtpServer server;
  server.user = address;
  server.host = config.smtp.host;
  server.port = config.smtp.port;
  server.security = security_of(config.smtp.security);
  server.pinned_cert_sha256 = options.smtp_pinned_cert;
  mail::smtp::SessionOptions smtp_options;
  auto test = mail::smtp::smtp_connection_test(std::move(server), mail::smtp::LoginSecret{true, access_token},
                                               smtp_options);
  co_return co_await std::move(test);
}

// Each step feeds the next, so the order matters: the port is known only once the listener is
// open, the URL needs that port, and the exchange needs the code from the redirect. Any failure
// ends the flow before something is parked, so a pending id exists only for tokens that passed
// both server checks.
asio::awaitable<Result<OAuthSignInResult>> oauth_sign_in_flow(state::AppState& state, std::string provider,
                                                        SignInOptions options) {
  ProviderConfig config;
  if (provider == "google") config = google_provider_config();
  else if (provider == "microsoft") config = microsoft_provider_config();
  else
    co_return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_sign_in_not_supported, provider)));

  // The challenge goes out in the browser URL and the verifier only in the later token request,
  // which lets the provider tie the two together. The state value comes back in the redirect and
  // is compared there.
  const auto pkce = new_pkce();
  const auto oauth_state = new_oauth_state();
  auto opening = open_loopback_listener(config.redirect_host);
  auto listener = co_await std::move(opening);
  if (!listener) co_return fail(listener.error());
  // The same string is used in the authorization URL and in the code exchange; OAuth requires the
  // two to be identical.
  const auto redirect_uri = format_redirect_uri(config.redirect_host, listener->port);
  const auto url = authorization_url(config, redirect_uri, pkce.challenge, oauth_state);
  if (!url) co_return fail(CoreError::message(url.error()));
  if (auto opened = open_browser(*url); !opened) co_return fail(opened.error());

  auto waiting = wait_with_limit(*listener, oauth_state, options.browser_wait);
  auto query = co_await std::move(waiting);
  // Done before the result is looked at, so the port is released after a timeout or a listener
  // error as well as after a redirect.
  listener->acceptors.clear();  // the listener never outlives the wait
  if (!query) co_return fail(query.error());
  auto code = read_callback_code(provider, *query, oauth_state);
  if (!code) co_return fail(code.error());

  // The two forms differ in one field: Google's carries the client secret, Microsoft's the scope.
  TokenForm form;
  if (provider == "google")
    form = {{"grant_type", "authorization_code"}, {"client_id", config.client_id},
            {"client_secret", google_client_secret()}, {"code", *code},
            {"code_verifier", pkce.verifier},     {"redirect_uri", redirect_uri}};
  else
    form = {{"grant_type", "authorization_code"}, {"client_id", config.client_id}, {"code", *code},
            {"code_verifier", pkce.verifier},     {"redirect_uri", redirect_uri},  {"scope", config.scope}};
  auto exchange = provider == "google" ? google_token_request(std::move(form))
                                       : microsoft_token_request(std::move(form));
  auto answer = co_await std::move(exchange);
  if (!answer) co_return fail(answer.error());
  // The lifetime counts from the answer's arrival, not from the end of the
  // server checks below.
  auto tokens = records::tokens_from_signin(provider, *answer, shim::clock().unix_millis() / 1000);
  if (!tokens) co_return fail(tokens.error());

  // The ID token came straight from the token endpoint in this exchange:
  // its claims are read without checking its signature, and never from
  // anywhere else.
  const auto& id_token = answer->id_token;
  // Stays empty when the answer has no ID token or the claim reader finds no address; both cases
  // end in the same error below.
  std::optional<std::string> address;
  if (id_token) address = provider == "google" ? google_email_claim(*id_token) : microsoft_address_claim(*id_token);
  // An address comes only from an ID token.
  if (!address || !id_token)
    co_return fail(CoreError::message(base::texts::CoreText::Oauth_email_address_not_found_in_the));
  if (auto picture = id_token_picture_url(*id_token)) {
    // Never waits for the database: the picture is a nicety, the sign-in
    // must not hang on it.
    if (auto db = state.db->cache_db())
      (void)storage::kv_setting_set(*db, "avatar_url:" + base::text::lower_full(base::text::trim_unicode_space(*address)), *picture);
  }

  // The checks run one after the other, so SMTP is not contacted when IMAP has failed.
  auto imap = prove_imap(config, *address, tokens->accessToken, options);
  if (auto proved = co_await std::move(imap); !proved) co_return fail(proved.error());
  auto smtp = prove_smtp(config, *address, tokens->accessToken, options);
  if (auto proved = co_await std::move(smtp); !proved) co_return fail(proved.error());

  // The fields are filled by position, with the refresh token before the access token. A swap of
  // the two would be easy to miss when editing this line.
  PendingOAuth pending{tokens->provider, tokens->refreshToken, tokens->accessToken, tokens->expiresAt, *address};
  const auto id = mail::mime::random_uuid_hex(true);
  {
    // Nothing is awaited while this lock is held. Old entries are dropped before the new one is
    // added, and its time stamp comes from the same clock that drop_stale reads.
    std::lock_guard lock(state.pending_oauth_mutex);
    drop_stale(state);
    state.pending_oauth[id] = state::PendingOAuthEntry{std::move(pending), shim::clock().now()};
  }
  // Also filled by position: both hosts, then both ports, then both security modes, IMAP first in
  // each pair.
  co_return OAuthSignInResult{id,
                              *address,
                              provider,
                              config.imap.host,
                              config.smtp.host,
                              config.imap.port,
                              config.smtp.port,
                              security_of(config.imap.security),
                              security_of(config.smtp.security)};
}

}  // namespace

base::texts::CodedText oauth_timeout_error() { return base::texts::CoreText::Oauth_no_response_from_the_browser_sign; }

base::texts::CodedText oauth_cancelled_error() { return base::texts::CoreText::Oauth_sign_in_cancelled_oauth_cancelled; }

// Host "localhost" and port 5000 give an http URL ending in ":5000", with no path and no trailing
// slash.
std::string format_redirect_uri(std::string_view host, std::uint16_t port) {
  return "http://" + std::string(host) + ":" + std::to_string(port);
}

// The state is compared first, so a redirect that does not belong to this sign-in is refused
// before its error or code is read. An error wins over a code when the query has both. With
// neither, the missing-code error is returned.
Result<std::string> read_callback_code(std::string_view provider, const std::map<std::string, std::string>& query,
                                       std::string_view state) {
  const auto st = query.find("state");
  if (st == query.end() || st->second != state)
    return fail(CoreError::message(base::texts::CoreText::Oauth_invalid_oauth_response_state));
  // When this reader finds nothing, Microsoft redirects still go through the general "error" check
  // below.
  if (provider == "microsoft")
    if (auto e = microsoft_redirect_error(query)) return fail(*e);
  if (const auto err = query.find("error"); err != query.end())
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_authorization_denied_2, oauth_error_code_name(err->second))));
  if (const auto code = query.find("code"); code != query.end()) return code->second;
  return fail(records::missing_authorization_code_error());
}

Result<void> open_browser(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 is opened for reading, 1 and 2 for writing, so the child neither reads from nor
  // prints to the application's own streams.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // The URL is an argument of its own and no shell parses this call, so characters such as "&"
  // need no quoting here.
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = -1;
  // The error number is the return value, not errno, hence strerror(rc) below. Zero says only that
  // the child was started, not that a page was shown.
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return fail(CoreError::message(
        base::texts::coded(base::texts::CoreText::Oauth_could_not_open_the_browser, std::string("xdg-open: ") + std::strerror(rc))));
  // Reaped by a thread of its own, so that no sign-in leaves a zombie.
  std::thread([pid] {
    int status = 0;
    // A wait interrupted by a signal is repeated; any other outcome ends the thread. The pid is
    // captured by value because the detached thread can outlive this call.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

// The state is held by reference across every await, so it must outlive the returned awaitable.
asio::awaitable<Result<OAuthSignInResult>> oauth_sign_in(state::AppState& state, std::string provider,
                                                         SignInOptions options) {
  const auto mine = std::make_shared<shim::CancelToken>();
  {
    std::lock_guard lock(state.signin_cancel_mutex);
    // Firing the old token and storing the new one under one lock keeps two simultaneous starts
    // from both believing they are the current sign-in.
    if (state.signin_cancel) state.signin_cancel->fire();
    state.signin_cancel = mine;
  }
  auto flow = oauth_sign_in_flow(state, std::move(provider), std::move(options));
  auto cancelled = mine->wait();
  auto race = std::move(flow) || std::move(cancelled);
  auto outcome = co_await std::move(race);
  {
    std::lock_guard lock(state.signin_cancel_mutex);
    // Only this call's own token is cleared. If B starts while A runs, B has already replaced A's
    // token; A then ends, finds a different pointer and leaves B cancellable.
    if (state.signin_cancel == mine) state.signin_cancel.reset();
  }
  if (outcome.index() == 1) co_return fail(CoreError::message(oauth_cancelled_error()));
  co_return std::move(std::get<0>(outcome));
}

// Works once per id: the entry is moved out and erased under the lock, so a second call with the
// same id gets the expired-session error. An unknown id and one past its lifetime give that error
// too.
Result<PendingOAuth> take_pending_oauth(state::AppState& state, std::string_view pending_id) {
  std::optional<PendingOAuth> found;
  {
    std::lock_guard lock(state.pending_oauth_mutex);
    drop_stale(state);
    if (auto it = state.pending_oauth.find(std::string(pending_id)); it != state.pending_oauth.end()) {
      found = std::move(it->second.pending);
      state.pending_oauth.erase(it);
    }
  }
  if (!found)
    return fail(CoreError::invalid(base::texts::CoreText::Oauth_oauth_session_expired_start_signing_in));
  return std::move(*found);
}

// Surrounding white space in the typed address and differences in letter case are ignored.
Result<void> check_new_account_address(const PendingOAuth& pending, const records::Account& account) {
  if (ascii_equal_ignore_case(base::text::trim_unicode_space(account.email), pending.address)) return {};
  return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::Oauth_address_differs_from_the_authorized_one, pending.address)));
}

// The provider is compared before the address, because the same address could be registered with
// another provider. An account with no provider is refused.
Result<void> check_reauthorized_account(const PendingOAuth& pending, const records::Account& account) {
  if (!account.provider || *account.provider != pending.provider)
    return fail(CoreError::invalid(base::texts::CoreText::Oauth_this_account_does_not_sign_in));
  if (ascii_equal_ignore_case(account.email, pending.address)) return {};
  return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::Oauth_you_signed_in_with_choose_the, pending.address, account.email)));
}

}  // namespace kelv::core::oauth
