/*
 * Carries one request to the lists service and sorts what comes back into a 2xx answer or a
 * CoreError with a sentence for the user. The functions are layered: lists_service_send does the
 * HTTP exchange, lists_service_call adds JSON parsing, and list_user_lists picks one field from
 * that. An accepted answer whose body could not be read travels up as an error marked
 * kListsBodyUnreadable, which callers test before their general error branch so they can word it
 * themselves.
 */
#include "core/lists/lists_service.h"

#include "core/api/lists_errors.h"
#include "base/text/form_encoding.h"

namespace kelv::core::lists {

namespace {


std::expected<nlohmann::json, std::string> parse_json(const std::string& body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

// The parts {id} and {"import", true} give "/v1/lists/<id>/import". Text is appended without
// encoding, so an id must keep `literal` false to go through the check; the first refused part
// ends the build and no partial path is returned.
Result<std::string> lists_path(std::initializer_list<PathPart> parts) {
  std::string path = "/v1/lists";
  for (const auto& p : parts) {
    if (!p.literal) {
      auto ok = api::validate_list_slug(p.text);
      if (!ok) return fail(std::move(ok.error()));
    }
    path += '/';
    path += p.text;
  }
  return path;
}

Result<ListsSession> open_lists_session(storage::CacheDb& db, int lang) {
  auto config = api::load_lists_client_config(db);
  if (!config) return fail(std::move(config.error()));
  return ListsSession{std::move(*config), api::build_lists_http_client(), lang};
}

// The pairs (a, 1) and (b, 2) give "?a=1&b=2", and an empty query adds no "?". Only names and
// values are encoded; the path goes in as it is.
std::string lists_request_url(const api::ListsConfig& config, const ListsRequest& request) {
  std::string url = config.base_url + request.path;
  char sep = '?';
  for (const auto& [name, value] : request.query) {
    url += sep;
    url += base::text::form_urlencode(name);
    url += '=';
    url += base::text::form_urlencode(value);
    sep = '&';
  }
  return url;
}

boost::asio::awaitable<Result<net::HttpResponse>> lists_service_send(const ListsSession& session,
                                                                     ListsRequest request) {
  const int lang = session.lang;
  net::HttpRequest http;
  http.method = request.method;
  http.url = lists_request_url(session.config, request);
  http.headers.emplace_back("Authorization", "Bearer " + session.config.session_token);
  if (request.body) {
    http.headers.emplace_back("Content-Type", "application/json");
    http.body = request.body->dump();
  }
  auto answer = co_await session.client.send(std::move(http));
  // A nonzero status on a failed send means the service did reply, so this case must be handled
  // before the next one, which reports the service as unreachable.
  if (!answer && answer.error().status != 0) {
    // The answer's head came and its body could not be read whole: an
    // accepted answer is there but unreadable (each caller words it); a
    // refusal keeps its status with an empty body.
    const long status = answer.error().status;
    if (status >= 200 && status <= 299) {
      CoreError unread = CoreError::message(answer.error().text());
      unread.classification = kListsBodyUnreadable;
      co_return fail(std::move(unread));
    }
    co_return fail(CoreError::message(
        api::lists_error_message("", static_cast<std::uint16_t>(status > 0 && status <= 65535 ? status : 0), lang)));
  }
  if (!answer) {
    co_return fail(
        CoreError::message(base::texts::coded(base::texts::CoreText::Lists_lists_service_unreachable, answer.error().text())));
  }
  if (answer->status >= 200 && answer->status <= 299) co_return std::move(*answer);
  // The raw body stands in for the code unless it is a JSON object with a string "error". The
  // parse is told not to throw: a body that is not JSON gives a discarded value, for which
  // is_object() is false.
  std::string code = answer->body;
  auto j = nlohmann::json::parse(answer->body, nullptr, false);
  if (j.is_object()) {
    auto it = j.find("error");
    if (it != j.end() && it->is_string()) code = it->get<std::string>();
  }
  // A status outside 16 bits becomes 0, since a plain cast would wrap it: 65940 would pass for
  // 404.
  const auto status = static_cast<std::uint16_t>(answer->status < 0 || answer->status > 65535 ? 0 : answer->status);
  co_return fail(CoreError::message(api::lists_error_message(code, status, lang)));
}

boost::asio::awaitable<Result<nlohmann::json>> lists_service_call(const ListsSession& session, ListsRequest request) {
  auto answer = co_await lists_service_send(session, std::move(request));
  const auto unreadable = [](base::texts::TextArg why) {
    return CoreError::message(base::texts::coded(base::texts::CoreText::Lists_unreadable_response_from_the_lists_service, why));
  };
  if (!answer && answer.error().classification.as<StoreCause>() == kListsBodyUnreadable)
    co_return fail(unreadable(answer.error().text_arg()));
  if (!answer) co_return fail(std::move(answer.error()));
  // A 204 has no body, and parsing the empty text would fail, so it is answered before the parser
  // runs.
  if (answer->status == 204) co_return nlohmann::json(nullptr);
  auto parsed = parse_json(answer->body);
  if (!parsed) co_return fail(unreadable({parsed.error(), {}}));
  co_return std::move(*parsed);
}

boost::asio::awaitable<Result<nlohmann::json>> list_user_lists(const ListsSession& session) {
  ListsRequest request;
  request.path = "/v1/lists";
  auto answer = co_await lists_service_call(session, std::move(request));
  if (!answer) co_return fail(std::move(answer.error()));
  if (answer->is_object()) {
    auto it = answer->find("lists");
    // The field is passed on with whatever type it has; an answer that is no object, such as the
    // null of a 204, gives an empty array below.
    if (it != answer->end()) co_return *it;
  }
  co_return nlohmann::json::array();
}

}  // namespace kelv::core::lists
