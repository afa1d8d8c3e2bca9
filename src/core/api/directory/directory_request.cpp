/*
 * Builds, sends and reads the requests of the directory code. The named builders all go through
 * directory_request, which pairs a request with its own client, and send_directory_request
 * consumes that pair. A refused answer still counts as sent, so callers can test its status before
 * they hand it to the readers, which turn any non-2xx into an error.
 */
#include "core/api/directory/directory_request.h"

#include "core/api/directory/directory_errors.h"
#include "core/api/directory_config.h"
#include "base/text/small_text.h"

namespace kelv::core::api::directory {

DirResult<std::string> checked_path_id(std::string_view id) {
  // Once false, ok stays false, so one bad character anywhere refuses the id: "ab_9-Z" passes,
  // "a.b" does not.
  bool ok = !id.empty() && id.size() <= 128;
  for (char c : id) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  }
  if (ok) return std::string(id);
  return fail(CoreError::message(base::texts::CoreText::ApiDirectory_invalid_identifier));
}

CoreError message_of_text(const CoreError& e) {
  return CoreError::message(base::texts::coded(base::texts::CoreText::ApiDirectory_failure, e.text_arg()));
}

// Changes only the kind; message_of_text instead wraps the error's text in a further one.
CoreError message_of_detail(const CoreError& e) { return CoreError{ErrorKind::Message, e.what}; }


// Without a nonce, or with a body that is not an object, the body comes back as it was; a
// "verifyNonce" already there is replaced.
Json insert_verify_nonce(Json body, const std::optional<std::string>& nonce) {
  if (nonce && body.is_object()) body["verifyNonce"] = *nonce;
  return body;
}

// {"a":1,"b":2} with {"b":3,"c":4} gives {"a":1,"b":3,"c":4}. A nested object is replaced whole,
// not merged.
Json merge_json_objects(Json base, const Json& extra) {
  if (!base.is_object() || !extra.is_object()) return base;
  for (const auto& [key, value] : extra.items()) base[key] = value;
  return base;
}

PreparedRequest directory_request(std::string method, std::string url, const std::optional<std::string>& bearer,
                                  const std::optional<Json>& body) {
  PreparedRequest p{build_directory_http_client(), {}};
  p.request.method = std::move(method);
  p.request.url = std::move(url);
  if (bearer) p.request.headers.emplace_back("Authorization", "Bearer " + *bearer);
  if (body) {
    p.request.headers.emplace_back("Content-Type", "application/json");
    // dump() throws on a string that is not valid UTF-8, so the values in the body have to be
    // UTF-8.
    p.request.body = body->dump();
  }
  return p;
}

PreparedRequest authorized_delete_request(std::string url, const std::string& session_token, const Json& value) {
  return directory_request("DELETE", std::move(url), session_token, value);
}

// Members of extra win, so a "backup" in it would replace the one passed as an argument.
PreparedRequest key_backup_put_request(std::string url, const std::string& session_token, const std::string& backup,
                                       const Json& extra) {
  return directory_request("PUT", std::move(url), session_token, merge_json_objects(Json{{"backup", backup}}, extra));
}

PreparedRequest authorized_post_request(std::string url, const std::string& session_token, const Json& base,
                                        const Json& extra) {
  return directory_request("POST", std::move(url), session_token, merge_json_objects(base, extra));
}

PreparedRequest email_post_request(std::string url, const std::string& email, const Json& extra) {
  return directory_request("POST", std::move(url), std::nullopt, merge_json_objects(Json{{"email", email}}, extra));
}

// Taking the pair by value keeps the client in the coroutine frame until its send has finished.
asio::awaitable<DirResult<net::HttpResponse>> send_directory_request(PreparedRequest prepared) {
  auto r = co_await prepared.client.send(std::move(prepared.request));
  if (r) co_return std::move(*r);
  // The answer's head came and its body could not be read: the answer was
  // there, unreadable, and a refusal keeps its status with an empty body.
  const long status = r.error().status;
  // Order of the cases: a 2xx here means that the body was lost, so it must not be reported as a
  // refusal. Other positive statuses that fit 16 bits go to the error table with an empty body and
  // get its fallback text with the status. What remains, such as status 0, is reported as a failed
  // connection.
  if (status >= 200 && status <= 299) co_return fail(CoreError::message(unreadable_response_text(r.error().text())));
  if (status > 0 && status <= 0xFFFF) {
    co_return fail(CoreError::message(directory_error_message(static_cast<std::uint16_t>(status), {})));
  }
  co_return fail(CoreError::message(
      base::texts::coded(base::texts::CoreText::ApiDirectory_connection_to_the_directory_failed, r.error().text())));
}

base::texts::CodedText response_error_text(const net::HttpResponse& response) {
  return directory_error_message(static_cast<std::uint16_t>(response.status), response.body);
}

base::texts::CodedText unreadable_response_text(std::string_view reason) {
  return base::texts::coded(base::texts::CoreText::ApiDirectory_unreadable_directory_response, reason);
}

DirResult<Json> directory_json_response(const net::HttpResponse& response) {
  return directory_typed_response<Json>(response);
}

}  // namespace kelv::core::api::directory
