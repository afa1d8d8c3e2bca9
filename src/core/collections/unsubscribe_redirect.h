// Which redirects the one-click unsubscribe request may follow: at most
// two, each to an https URL of a public host. The address comes from a
// stranger's mail, so a redirect must not lead the request to this
// machine or the local network.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::collections {

enum class RedirectDecision { Follow, Stop };

struct RedirectAttempt {
  std::string target;
  // The URLs requested so far in this exchange, the first request's first.
  std::vector<std::string> requested;
};

inline constexpr std::string_view kUnsubscribeSchemes[] = {"https"};

// Stops after two redirects, for a scheme not in `allowed_schemes`, and for
// a host that is a loopback, private, link-local or local name (a name that
// resolves to such an address is refused by the fetch itself).
RedirectDecision unsubscribe_redirect_policy(const RedirectAttempt& attempt,
                                             std::span<const std::string_view> allowed_schemes = kUnsubscribeSchemes);

}  // namespace kelv::core::collections
