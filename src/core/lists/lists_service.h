// The client side of the maker's lists service: one prepared request (the
// session token as a bearer header, list and subscriber ids checked before
// they enter a path), its status turned into the user's sentence, its
// answer read as JSON. Nothing is retried here; callers decide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/api/directory_config.h"
#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "net/http_client.h"

namespace kelv::core::lists {

struct ListsRequest {
  std::string method = "GET";
  // Under the base URL, starting with "/"; built with `lists_path`.
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::optional<nlohmann::json> body;
};

// "/v1/lists" followed by "/" and each segment; ids go through the
// identifier check, fixed words (`literal`) are taken as they are.
struct PathPart {
  std::string_view text;
  bool literal = false;
};
Result<std::string> lists_path(std::initializer_list<PathPart> parts);

// Everything a call needs: the settings, the client, the language of the
// service's refusal sentences (negative: the interface's).
struct ListsSession {
  api::ListsConfig config;
  kelv::net::HttpClient client;
  int lang = -1;
};
Result<ListsSession> open_lists_session(storage::CacheDb& db, int lang = -1);

// The full URL of a request (base, path, encoded query).
std::string lists_request_url(const api::ListsConfig& config, const ListsRequest& request);

// The cause on lists_service_send's error when an accepted answer's body
// could not be read whole (its text is the reading error).
inline constexpr StoreCause kListsBodyUnreadable = StoreCause::ListsBodyUnreadable;

// A 2xx answer, or the user's text (a plain-message error).
boost::asio::awaitable<Result<kelv::net::HttpResponse>> lists_service_send(const ListsSession& session,
                                                                     ListsRequest request);
// The answer as JSON; null for 204.
boost::asio::awaitable<Result<nlohmann::json>> lists_service_call(const ListsSession& session, ListsRequest request);

// The `lists` array of GET /v1/lists (empty when the field is missing).
boost::asio::awaitable<Result<nlohmann::json>> list_user_lists(const ListsSession& session);

}  // namespace kelv::core::lists
