/*
 * Asks the directory about the keys published for an address, either fetching them or having two
 * given signing keys checked. Both requests first obtain the identity token, which may itself cost
 * a request to the account API, then send and decode one typed answer. An error at any step is
 * returned as an error, so it stays distinct from a "not published" answer.
 */
#include "core/api/directory/published_keys.h"

#include "core/api/api_config.h"
#include "core/api/directory/identity_token.h"
#include "base/text/unicode.h"
#include "core/records/service.h"

namespace kelv::core::api::directory {

std::string normalised_address(std::string_view address) {
  return base::text::lower_full(base::text::trim_unicode_space(address));
}

asio::awaitable<DirResult<records::LookupResult>> lookup_published_keys(DirectoryConfig config, std::string address) {
  auto token = co_await directory_identity_token(config);
  if (!token) co_return std::unexpected(token.error());
  // Normalising comes before api_path_segment, so that trimming and lower-casing see the address
  // itself.
  const std::string url = directory_base_url_trimmed(config) + "/v1/keys/" + api_path_segment(normalised_address(address));
  auto sent = co_await send_directory_request(directory_request("GET", url, *token, std::nullopt));
  if (!sent) co_return std::unexpected(sent.error());
  co_return directory_typed_response<records::LookupResult>(*sent);
}

asio::awaitable<DirResult<bool>> verify_published_keys(DirectoryConfig config, std::string address,
                                                       std::string ed25519, std::string mldsa65) {
  auto token = co_await directory_identity_token(config);
  if (!token) co_return std::unexpected(token.error());
  // nlohmann's object keeps its members sorted by name, as the body asks.
  const Json body{{"ed25519", std::move(ed25519)}, {"email", normalised_address(address)}, {"mldsa65", std::move(mldsa65)}};
  auto sent = co_await send_directory_request(
      directory_request("POST", directory_base_url_trimmed(config) + "/v1/keys/verify", *token, body));
  if (!sent) co_return std::unexpected(sent.error());
  auto answer = directory_typed_response<records::Published>(*sent);
  if (!answer) co_return std::unexpected(answer.error());
  co_return answer->published;
}

}  // namespace kelv::core::api::directory
