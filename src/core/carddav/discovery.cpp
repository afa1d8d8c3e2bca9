/*
 * Finds an account's address books and downloads the cards of one. Discovery is a chain in which
 * each PROPFIND answer names the next URL: address, principal, home set, books. Each href is
 * resolved against the final URL of the answer that held it, since a redirect may have changed the
 * host or path. The first failed exchange or unreadable answer ends the chain with its error.
 */
#include "core/carddav/discovery.h"

#include "core/carddav/address.h"
#include "core/carddav/multistatus.h"
#include "core/carddav/response_lists.h"

namespace kelv::core::carddav {

namespace asio = boost::asio;

namespace {

struct Read {
  std::string final_url;
  std::vector<DavResponse> responses;
};

asio::awaitable<Result<Read>> propfind(const CardDavClient& client, std::string url, std::string depth,
                                       std::string_view body) {
  auto answer = co_await carddav_request(client, "PROPFIND", std::move(url), std::move(depth), std::string(body));
  if (!answer) co_return fail(answer.error());
  auto responses = parse_multistatus(answer->body);
  if (!responses) co_return fail(responses.error());
  co_return Read{std::move(answer->final_url), std::move(*responses)};
}

CoreError text_error(base::texts::CoreText t) { return CoreError::message(t); }

}  // namespace

asio::awaitable<Result<std::vector<AddressBook>>> discover_address_books(const CardDavClient& client, std::string url) {
  auto step1 = co_await propfind(client, std::move(url), "0", kPropfindPrincipal);
  if (!step1) co_return fail(step1.error());
  // The typed address may already be an address book. It is then the whole result, under the URL
  // that answered, and the principal is not looked for.
  for (const auto& r : step1->responses) {
    if (!r.isAddressBook) continue;
    std::vector<AddressBook> one{{step1->final_url, first_display_name(step1->responses)}};
    co_return one;
  }
  std::optional<std::string> principal;
  for (const auto& r : step1->responses) {
    if (r.principalHref) {
      principal = r.principalHref;
      break;
    }
  }
  // Without a principal there is nothing to follow: the server answered, but named neither a book
  // nor a user.
  if (!principal) co_return fail(text_error(base::texts::CoreText::Carddav_server_offers_no_address_book));
  auto principal_url = resolve_carddav_href(step1->final_url, *principal);
  if (!principal_url) co_return fail(principal_url.error());

  auto step2 = co_await propfind(client, std::move(*principal_url), "0", kPropfindHomeSet);
  if (!step2) co_return fail(step2.error());
  auto home = first_home_set(step2->responses);
  if (!home) co_return fail(text_error(base::texts::CoreText::Carddav_no_address_book_folder_for_this_username));
  auto home_url = resolve_carddav_href(step2->final_url, *home);
  if (!home_url) co_return fail(home_url.error());

  // Depth 1 asks for the home set and its direct members; the home set itself also answers, and
  // the resource type filters it out unless it is a book.
  auto step3 = co_await propfind(client, std::move(*home_url), "1", kPropfindBooks);
  if (!step3) co_return fail(step3.error());
  std::vector<AddressBook> books;
  for (const auto& r : step3->responses) {
    if (!r.isAddressBook) continue;
    auto book_url = resolve_carddav_href(step3->final_url, r.href);
    // One unusable href costs only its own book; the others are still listed.
    if (!book_url) continue;
    books.push_back({std::move(*book_url), r.displayName});
  }
  if (books.empty()) co_return fail(text_error(base::texts::CoreText::Carddav_no_address_book_for_this_username));
  co_return books;
}

asio::awaitable<Result<std::vector<CardContact>>> download_address_book(const CardDavClient& client,
                                                                        std::string book_url) {
  auto answer =
      co_await carddav_request(client, "REPORT", std::move(book_url), "1", std::string(kReportAddressData));
  if (!answer) co_return fail(answer.error());
  // The limit makes the reader stop at the first response element too many, before the list of
  // responses is built. cards_of_report then counts only responses that carry card data.
  auto responses = parse_multistatus(answer->body, kMaxCards);
  if (!responses) co_return fail(responses.error());
  co_return cards_of_report(*responses);
}

Result<std::vector<CardContact>> cards_of_report(const std::vector<DavResponse>& responses) {
  // Counted before any card is read: a book past its budget is refused
  // whole, with its reason, rather than read in part.
  std::size_t cards = 0;
  for (const auto& r : responses) {
    if (!r.addressData) continue;
    // Exactly kMaxCards cards pass; the next one refuses the book. Likewise a card of exactly
    // 1,048,576 bytes passes, and one byte more is refused with the limit given as 1024.
    if (++cards > kMaxCards)
      return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Carddav_too_many_cards, kMaxCards)));
    if (r.addressData->size() > kMaxCardBytes)
      return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Carddav_card_too_large, kMaxCardBytes / 1024)));
  }
  return contacts_of_report(responses, [](std::string_view card) { return parse_vcard(card); });
}

}  // namespace kelv::core::carddav
