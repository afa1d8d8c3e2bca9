// The address books of an account, found in at most three PROPFIND
// exchanges (the address itself, its principal, the principal's home set),
// and the cards of one address book, fetched with one REPORT.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/carddav/client.h"
#include "core/carddav/multistatus.h"
#include "core/carddav/vcard.h"
#include "base/error.h"

namespace kelv::core::carddav {

struct AddressBook {
  std::string url;  // absolute
  std::optional<std::string> name;
  bool operator==(const AddressBook&) const = default;
};

// Never an empty list: finding none is a failure.
boost::asio::awaitable<Result<std::vector<AddressBook>>> discover_address_books(const CardDavClient& client,
                                                                                std::string url);

// Cards of one address book's answer, and the size of one card: past
// either the book is not read (the answer's own size and element count are
// bounded by the client and the reader).
inline constexpr std::size_t kMaxCards = 100'000;
inline constexpr std::size_t kMaxCardBytes = 1u << 20;

// The contacts of the cards of a REPORT answer, in the server's order, or
// the budget that the answer passes.
Result<std::vector<CardContact>> cards_of_report(const std::vector<DavResponse>& responses);

// The contacts of every card of the book, in the server's order.
boost::asio::awaitable<Result<std::vector<CardContact>>> download_address_book(const CardDavClient& client,
                                                                               std::string book_url);

}  // namespace kelv::core::carddav
