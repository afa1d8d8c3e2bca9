// Whole server responses (as cut by the framer) to typed responses.
// Status texts are kept whole with their [CODE]; untagged data the client
// does not model is kept as its raw line. Parse errors name an offset and a
// reason, never the bytes themselves.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error_cause.h"
#include "core/mail/imap/protocol/fetch_item.h"

namespace kelv::core::mail::imap {

enum class Status : std::uint8_t { Ok, No, Bad, Bye, PreAuth };

using base::ImapResponseCode;

struct StatusText {
  Status status = Status::Ok;
  std::string code;  // inside the brackets, whole ("AUTHENTICATIONFAILED", "UIDNEXT 42")
  std::string text;  // everything after the status word, "[CODE] " included
  // The code's first word as the program knows it, read with the line.
  ImapResponseCode response_code = ImapResponseCode::None;
  // The code's first word, upper-cased ("UIDNEXT").
  std::string code_name() const;
};

// The response code named by the first word of a code (any letter case):
// Other for a word the program does not act on, None for no word.
ImapResponseCode response_code_of(std::string_view code);

struct Tagged {
  std::string tag;
  StatusText status;
};

struct Continuation {
  std::string text;  // after "+ ", base64 for SASL challenges
};

struct UntaggedStatus {
  StatusText status;
};
struct Capabilities {
  std::vector<std::string> names;
};
struct FlagsList {
  std::vector<std::string> flags;
};
struct NumberData {
  enum class Kind : std::uint8_t { Exists, Recent, Expunge } kind = Kind::Exists;
  std::uint32_t number = 0;
};
struct FetchResponse {
  FetchItem item;
};
// A FETCH (or other data) response the parser could not read: the framing
// is intact, the item is reported as an error and reading continues.
struct UnreadableResponse {
  std::string what;  // "FETCH", "LIST", ...
  std::string reason;
};
struct ListEntry {
  std::vector<std::string> attributes;
  std::optional<std::string> delimiter;
  std::string name;  // as sent (modified UTF-7)
  bool has_attribute(std::string_view a) const;
};
struct SearchResult {
  std::vector<std::uint32_t> numbers;
};
struct StatusData {
  std::string mailbox;
  std::vector<std::pair<std::string, std::uint64_t>> items;  // names upper-cased
};
struct OtherData {
  std::string line;
};

using Untagged = std::variant<UntaggedStatus, Capabilities, FlagsList, NumberData, FetchResponse,
                              UnreadableResponse, ListEntry, SearchResult, StatusData, OtherData>;

using Response = std::variant<Tagged, Continuation, Untagged>;

struct ParseError {
  std::size_t offset = 0;
  std::string reason;
};

std::expected<Response, ParseError> parse_response(std::string_view bytes);

// The status of a tagged response or an untagged status line; null for
// any other response.
const StatusText* status_text_of(const Response& r);

// Whether an unsolicited response reports a change of the selected folder
// (EXISTS, EXPUNGE, VANISHED, FETCH): keep-alives such as "* OK Still here"
// and everything else do not.
bool changes_mailbox(const Untagged& u);

}  // namespace kelv::core::mail::imap
