/*
 * Turns what the user typed into a running web session and keeps the current one where the control
 * functions can find it. Pairing takes the channel from a link or has the directory API resolve a
 * code, tells the previous session to end, joins the channel, registers the new sender and status,
 * and starts the host task. The controls send commands through the registry and return without
 * waiting for the host. One mutex guards the registry and the list of started sessions, and it is
 * not held across a co_await.
 */
#include "bridge/pairing.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/api/directory/directory_request.h"
#include "core/api/directory_config.h"
#include "core/api/settings_sync/run.h"
#include "bridge/executor.h"
#include "bridge/host.h"
#include "base/text/unicode.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::bridge {

namespace dir = api::directory;
using Json = nlohmann::json;

namespace {

// Stays registered after the host has ended by itself, so the final status can be read until the
// next pairing or end_web_session().
struct WebSessionHandle {
  HostCommandSender commands;
  std::shared_ptr<records::BridgeStatusCell> status;
};

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

// Callers hold registry_mutex() while they use the returned reference.
std::optional<WebSessionHandle>& web_session_registry() {
  static std::optional<WebSessionHandle> r;
  return r;
}

// The status cells of the sessions started, held by their tasks until they
// return (under registry_mutex()).
std::vector<std::weak_ptr<records::BridgeStatusCell>>& started_tasks() {
  // Weak, so the list does not keep a status alive. An entry expires only when every owner has let
  // go, and the registry is one of them.
  static std::vector<std::weak_ptr<records::BridgeStatusCell>> v;
  return v;
}

constexpr std::string_view kLinkPrefix = "kelvaran-web:";

// Compares ASCII ranges directly, so the locale plays no part; base64 padding with "=" is refused.
bool url_safe_22(std::string_view s) {
  if (s.size() != 22) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

CoreError plain(lang::CoreText text) { return CoreError::message(std::string(lang::text(text))); }

// The channel behind a short code, from the maker's API.
boost::asio::awaitable<Result<std::string>> resolve_code(api::DirectoryConfig config, std::string code) {
  const std::string url = api::api_base_url_trimmed(config) + "/v1/bridge/resolve";
  const Json body{{"code", code}};
  auto prepared = dir::directory_request("POST", url, config.session_token, body);
  auto answer = co_await dir::send_directory_request(std::move(prepared));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // 429 and 404 are picked out before the general response check, so the user reads a text about
  // the code itself.
  if (answer->status == 429) {
    co_return std::unexpected(plain(lang::CoreText::Bridge_too_many_attempts));
  }
  if (answer->status == 404) {
    co_return std::unexpected(plain(lang::CoreText::Bridge_unknown_or_expired_code));
  }
  auto json = dir::directory_json_response(*answer);
  if (!json) co_return std::unexpected(std::move(json.error()));
  // find() is used only on an object. For other JSON, end() stands in, and the is_object() test
  // below returns before the iterator is read.
  auto channel = json->is_object() ? json->find("channel") : json->end();
  if (!json->is_object() || channel == json->end() || !channel->is_string()) {
    co_return std::unexpected(
        plain(lang::CoreText::Bridge_unreadable_relay_response));
  }
  co_return channel->get<std::string>();
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parse_web_session_link(std::string_view text) {
  std::string_view t = base::text::trim_unicode_space(text);
  if (!t.starts_with(kLinkPrefix)) return std::nullopt;
  t.remove_prefix(kLinkPrefix.size());
  const auto colon = t.find(':');
  // Splits at the first colon. A further colon lands in the fingerprint part and fails the
  // character test, so a valid text has exactly 22 + 1 + 22 = 45 characters after the prefix.
  if (colon == std::string_view::npos) return std::nullopt;
  const auto channel = t.substr(0, colon);
  const auto fingerprint = t.substr(colon + 1);
  if (!url_safe_22(channel) || !url_safe_22(fingerprint)) return std::nullopt;
  return std::pair{std::string(channel), std::string(fingerprint)};
}

std::int64_t unix_millis_now() { return std::max<std::int64_t>(0, shim::clock().unix_millis()); }

boost::asio::awaitable<Result<records::BridgeHostStatus>> pair_web_session(shim::AppHandle app, std::string code) {
  auto& st = app.state<state::AppState>();
  auto db = state::database_handle(st);
  if (!db) co_return std::unexpected(db.error());
  auto config = api::load_directory_config(**db);
  if (!config) co_return std::unexpected(config.error());
  // Required for links as well as codes, and tested before the running session is touched.
  if (!config->session_token) {
    co_return std::unexpected(plain(lang::CoreText::Bridge_not_signed_in_to_the_directory));
  }

  std::string channel;
  std::optional<std::string> expected_fingerprint;
  // A link also brings the fingerprint that the host compares with the browser's hello. With a
  // code it stays empty, which makes the host ask for the long check. Text that is not a valid
  // link, a mistyped one included, is treated as a code.
  if (auto link = parse_web_session_link(code)) {
    channel = std::move(link->first);
    expected_fingerprint = std::move(link->second);
  } else {
    // A code the maker's API refuses pairs nothing: a running session
    // goes on as it was.
    auto resolved = co_await resolve_code(*config, code);
    if (!resolved) co_return std::unexpected(resolved.error());
    channel = std::move(*resolved);
  }

  {
    // Comes before the join, so if the join fails no session is registered: the old one has
    // already been told to end.
    std::lock_guard lock(registry_mutex());
    if (auto& r = web_session_registry()) r->commands.send(HostCommand::end("replaced"));
    web_session_registry().reset();
  }

  std::expected<JoinedChannel, std::string> joined = std::unexpected(std::string());
  try {
    joined = co_await join_bridge_channel(*config, channel);
  } catch (const std::exception& e) {
    log::get("bridge")->error("appairage interrompu : {}", e.what());
    co_return std::unexpected(
        plain(lang::CoreText::Bridge_internal_web_bridge_error));
  }
  if (!joined) co_return std::unexpected(CoreError::message(joined.error()));

  auto status = records::BridgeStatusCell::create();
  auto [sender, receiver] = make_host_command_channel();
  {
    std::lock_guard lock(registry_mutex());
    // Registered before the host task starts; a command sent in between waits in the channel until
    // the host attaches.
    web_session_registry().emplace(WebSessionHandle{sender, status});
    std::erase_if(started_tasks(), [](const auto& w) { return w.expired(); });
    started_tasks().push_back(status);
  }
  // Taken before the task starts, so the caller gets the initial state whatever the loop does
  // meanwhile.
  const auto first = status->snapshot();
  HostTaskArgs args{app,
                    status,
                    std::move(receiver),
                    joined->socket,
                    *config,
                    channel,
                    joined->resume_secret,
                    expected_fingerprint,
                    bridge_host_services(app, api::settings_sync::request_settings_sync)};
  run_bridge_host_task(std::move(args));
  co_return first;
}

void send_host_command(HostCommand command) {
  std::lock_guard lock(registry_mutex());
  // With no session registered, or a host that has gone, the command is dropped and the caller is
  // not told.
  if (auto& r = web_session_registry()) (void)r->commands.send(std::move(command));
}

void accept_web_session(bool read_only) { send_host_command(HostCommand::accept(read_only)); }
void refuse_web_session() { send_host_command(HostCommand::refuse()); }
void revoke_web_session() { send_host_command(HostCommand::end("revoked")); }
void confirm_web_session_check() { send_host_command(HostCommand::confirm_check()); }

std::optional<records::BridgeHostStatus> web_session_status() {
  std::lock_guard lock(registry_mutex());
  if (auto& r = web_session_registry()) return r->status->snapshot();
  return std::nullopt;
}

void end_web_session() {
  std::lock_guard lock(registry_mutex());
  if (auto& r = web_session_registry()) {
    if (r->status->snapshot().state != "ended") (void)r->commands.send(HostCommand::end("revoked"));
  }
  // Forgotten in either case, so web_session_status() gives nothing from here on, even while the
  // host is still closing its socket.
  web_session_registry().reset();
}

// end_web_session() has to come first: the registry's own reference to the status would keep its
// entry from expiring, and the wait would run to the limit. It blocks the calling thread, which
// must not be one the host needs in order to finish. The list is tested before the deadline, so a
// limit of 0 still gives one real check.
bool wait_for_web_session_tasks(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    {
      std::lock_guard lock(registry_mutex());
      std::erase_if(started_tasks(), [](const auto& w) { return w.expired(); });
      if (started_tasks().empty()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kelv::bridge
