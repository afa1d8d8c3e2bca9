// The user texts of the address-book client, each in French, English and
// German, chosen by the core's interface language when the text is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelv::core::carddav {

enum class CardDavText : std::uint8_t {
  EmptyAddress,
  InvalidAddress,  // followed by the URL parser's message
  HttpsRequired,
  Client,       // followed by the HTTP library's message
  Unreachable,  // followed by the transport error
  Rejected,
  NotFound,
  OtherStatus,  // followed by the status code and its reason phrase
  NoDestination,
  TooManyRedirects,
  Unreadable,  // followed by the XML reader's message
  TooLarge,
  NoCardDav,
  NoHomeSet,
  NoAddressBook,
  PasswordMissing,
  UsernameMissing,
  AccountNotPassword,
  RebuildFailed,  // followed by the worker's failure
};

std::string carddav_text(CardDavText t);

// The standard reason phrase of an HTTP status, "<unknown status code>" for
// a code without one.
std::string_view http_reason_phrase(long status);

}  // namespace kelv::core::carddav
