/*
 * Asks the lists service about the domain of a sending address and hands back its answer or error
 * unchanged.
 */
#include "core/lists/domain_check.h"

namespace kelv::core::lists {

std::string sender_domain(std::string_view address) {
  const auto at = address.rfind('@');
  return std::string(at == std::string_view::npos ? address : address.substr(at + 1));
}

boost::asio::awaitable<Result<nlohmann::json>> check_sender_domain(const ListsSession& session,
                                                                  std::string account_address) {
  ListsRequest request;
  request.path = "/v1/lists/domain-check";
  request.query = {{"domain", sender_domain(account_address)}};
  co_return co_await lists_service_call(session, std::move(request));
}

}  // namespace kelv::core::lists
