/*
 * Picks single values out of lists of answers by forwarding to templates. The two first_ functions
 * differ just in the member pointer they hand to first_present.
 */
#include "core/carddav/response_lists.h"

namespace kelv::core::carddav {

namespace {

template <class Member>
std::optional<std::string> first_present(const std::vector<WebDavResponse>& responses, Member m) {
  for (const auto& r : responses) {
    // Presence decides, not content: an optional holding an empty string still ends the search.
    if (r.*m) return r.*m;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> first_display_name(const std::vector<WebDavResponse>& responses) {
  return first_present(responses, &WebDavResponse::displayName);
}

std::optional<std::string> first_home_set(const std::vector<WebDavResponse>& responses) {
  return first_present(responses, &WebDavResponse::homeSetHref);
}

std::vector<std::string> book_hrefs(const std::vector<AddressBookEntry>& books) {
  // The explicit reference return type spares a temporary copy of each href.
  return book_hrefs(books, [](const AddressBookEntry& b) -> const std::string& { return b.href; });
}

}  // namespace kelv::core::carddav
