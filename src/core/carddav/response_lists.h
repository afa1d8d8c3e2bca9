// Reductions of the CardDAV answers: the first display name or address-book
// home set among the responses, the addresses of the books found and the
// contacts of a REPORT answer. Input order is kept; responses lacking what a
// step needs are passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/carddav/multistatus.h"

namespace kelv::core::carddav {

// One response of a WebDAV multistatus answer (properties with status 200),
// as the CardDAV client reads it.
using WebDavResponse = DavResponse;
struct AddressBookEntry {
  std::string href;
  std::optional<std::string> display_name;
};

std::optional<std::string> first_display_name(const std::vector<WebDavResponse>& responses);
std::optional<std::string> first_home_set(const std::vector<WebDavResponse>& responses);
std::vector<std::string> book_hrefs(const std::vector<AddressBookEntry>& books);
// The same over any address-book record whose address `href_of` reads.
template <class Book, class HrefOf>
std::vector<std::string> book_hrefs(const std::vector<Book>& books, HrefOf href_of) {
  std::vector<std::string> out;
  out.reserve(books.size());
  for (const auto& b : books) out.push_back(href_of(b));
  return out;
}
// The contacts `parse` reads from each response's address data, one after
// the other.
template <class Parse>
auto contacts_of_report(const std::vector<WebDavResponse>& responses, Parse parse) {
  decltype(parse(std::string_view())) out;
  for (const auto& r : responses) {
    if (!r.addressData) continue;
    auto contacts = parse(std::string_view(*r.addressData));
    for (auto& c : contacts) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace kelv::core::carddav
