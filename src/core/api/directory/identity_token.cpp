/*
 * Serves the directory's identity token from one process-wide slot and asks the account API for a
 * new one when the slot does not fit. A call resolves the session first, compares the slot with it
 * under the mutex, and otherwise sends the request, reads the answer and overwrites the slot. The
 * mutex is held in short scopes before and after the network wait, never across it, so two callers
 * that both miss each send a request.
 */
#include "core/api/directory/identity_token.h"

#include <mutex>

#include "core/api/directory/rfc3339.h"
#include "shim/clock.h"

namespace kelv::core::api::directory {

namespace {

struct IdentityTokenCache {
  std::string session_token;
  std::string directory_base;
  std::string token;
  std::int64_t expiry = 0;
};

std::mutex g_mutex;
std::optional<IdentityTokenCache> g_cache;

}  // namespace

void clear_identity_token_cache() {
  std::lock_guard lock(g_mutex);
  g_cache.reset();
}

asio::awaitable<DirResult<std::string>> directory_identity_token(const DirectoryConfig& config) {
  auto session = directory_session_token_or_error(config);
  if (!session) co_return fail(message_of_detail(session.error()));
  const std::string base = directory_base_url_trimmed(config);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  {
    std::lock_guard lock(g_mutex);
    // With now = 1000, an expiry of 1301 is served and one of 1300 is not, because exactly 300
    // seconds left does not exceed the margin.
    if (g_cache && g_cache->session_token == *session && g_cache->directory_base == base &&
        g_cache->expiry - now > kIdentityTokenMargin) {
      co_return g_cache->token;
    }
  }
  auto request = directory_request(
      "POST", api_base_url_trimmed(config) + "/v1/account/identity-token", *session, Json{{"audience", base}});
  auto sent = co_await send_directory_request(std::move(request));
  if (!sent) co_return std::unexpected(sent.error());
  auto answer = directory_json_response(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  if (!answer->is_object() || !answer->contains("token") || !(*answer)["token"].is_string()) {
    co_return fail(CoreError::message(base::texts::CoreText::ApiDirectory_identity_token_missing_from_the_response));
  }
  std::string token = (*answer)["token"].get<std::string>();
  std::int64_t expiry = now + kIdentityTokenDefaultLife;
  // An expiresAt that is absent, not text or not parseable leaves the default, counted from the
  // time read before the request.
  if (answer->contains("expiresAt") && (*answer)["expiresAt"].is_string()) {
    if (auto t = parse_rfc3339_unix((*answer)["expiresAt"].get<std::string>())) expiry = *t;
  }
  {
    std::lock_guard lock(g_mutex);
    g_cache = IdentityTokenCache{*session, base, token, expiry};
  }
  co_return token;
}

}  // namespace kelv::core::api::directory
