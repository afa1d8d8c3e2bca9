// The addresses of vCard text (RFC 6350): every EMAIL with an "@", each
// named by the FN of the card it belongs to. Everything else of a card is
// ignored. Never fails: what cannot be read gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::carddav {

struct CardContact {
  std::string email;  // as written in the card
  std::optional<std::string> name;
  bool operator==(const CardContact&) const = default;
};

std::vector<CardContact> parse_vcard(std::string_view text);

}  // namespace kelv::core::carddav
