// WebDAV multistatus answers read with namespaces resolved: elements are
// matched by namespace and local name, never by prefix. Document type
// declarations (and with them every entity) are refused, nesting and the
// number of elements are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelv::core::carddav {

inline constexpr std::string_view kDavNs = "DAV:";
inline constexpr std::string_view kCardDavNs = "urn:ietf:params:xml:ns:carddav";
inline constexpr std::size_t kMaxXmlDepth = 64;
// About seven elements a card: room for some 280,000 cards.
inline constexpr std::size_t kMaxXmlElements = 2'000'000;

struct DavResponse {
  std::string href;
  std::optional<std::string> displayName;
  std::optional<std::string> principalHref;
  std::optional<std::string> homeSetHref;
  std::optional<std::string> addressData;
  bool isAddressBook = false;
  bool operator==(const DavResponse&) const = default;
};

// One entry per DAV:response, in document order; a well-formed document
// without any gives an empty list.
// A REPORT's answer holds a response a card: past `max_cards` of them the
// reading stops, before their memory is spent, with the card budget's text.
Result<std::vector<DavResponse>> parse_multistatus(std::string_view body, std::size_t max_cards = SIZE_MAX);

}  // namespace kelv::core::carddav
