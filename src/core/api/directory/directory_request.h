// The one way every request to the maker's account API and directory is
// built, sent and read: a trimmed base address plus a "/v1/" path whose
// variable parts are escaped as single segments, the bearer token, a
// compact JSON body, and an answer turned into a record or into one text
// of the tables. Failures are plain-message core errors that say those
// texts with their data, rendered where they are shown.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/records/codec.h"
#include "base/texts/coded_text.h"
#include "net/http_client.h"

namespace kelv::core::api::directory {

namespace asio = boost::asio;
using Json = nlohmann::json;

template <class T>
using DirResult = Result<T>;

// A lower layer's failure handed on as the directory's plain message: one
// that says its display text (the kind's prefix kept), or what it says,
// still unrendered.
CoreError message_of_text(const CoreError& e);
CoreError message_of_detail(const CoreError& e);

struct PreparedRequest {
  ::kelv::net::HttpClient client;
  ::kelv::net::HttpRequest request;
};

// Ids that go into URL paths (links, pairings): 1 to 128 of A-Z a-z 0-9 _ -.
DirResult<std::string> checked_path_id(std::string_view id);

Json insert_verify_nonce(Json body, const std::optional<std::string>& nonce);
// One level deep: members of `extra` replace those of `base`; when either is
// not an object, `base` comes back unchanged.
Json merge_json_objects(Json base, const Json& extra);

// A request on a fresh directory client; `bearer` adds "Authorization:
// Bearer <token>", `body` a compact JSON body with its Content-Type.
PreparedRequest directory_request(std::string method, std::string url, const std::optional<std::string>& bearer,
                                  const std::optional<Json>& body);
PreparedRequest authorized_delete_request(std::string url, const std::string& session_token, const Json& value);
PreparedRequest key_backup_put_request(std::string url, const std::string& session_token, const std::string& backup,
                                       const Json& extra);
PreparedRequest authorized_post_request(std::string url, const std::string& session_token, const Json& base,
                                        const Json& extra);
PreparedRequest email_post_request(std::string url, const std::string& email, const Json& extra);

// The answer whatever its status, or "connection to the directory: ..."
// when none came; a body that could not be read after the answer's head
// gives the unreadable-answer text (2xx) or the refusal's text.
asio::awaitable<DirResult<::kelv::net::HttpResponse>> send_directory_request(PreparedRequest prepared);
// A refused answer's text (directory_error_message).
base::texts::CodedText response_error_text(const ::kelv::net::HttpResponse& response);
base::texts::CodedText unreadable_response_text(std::string_view reason);
// 2xx: the body as JSON; otherwise the refusal's text.
DirResult<Json> directory_json_response(const ::kelv::net::HttpResponse& response);

template <class T>
DirResult<T> directory_typed_response(const ::kelv::net::HttpResponse& response) {
  if (response.status < 200 || response.status > 299) return fail(CoreError::message(response_error_text(response)));
  auto r = records::read_json<T>(response.body);
  if (!r) return fail(CoreError::message(unreadable_response_text(r.error().text())));
  return std::move(*r);
}

}  // namespace kelv::core::api::directory
