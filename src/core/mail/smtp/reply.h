// SMTP replies (RFC 5321 4.2): one or more lines "ddd-text" ended by a line
// "ddd text", read from a byte buffer with bounded line length and count,
// and the extensions an EHLO reply announces.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::core::mail::smtp {

struct SmtpReply {
  int code = 0;
  std::vector<std::string> lines;  // the text after "ddd-" / "ddd ", each line
  bool positive() const { return code >= 200 && code < 400; }
  // The code and the lines joined with " / ": "550 5.1.1 unknown user".
  std::string text() const;
};

struct ReplyLimits {
  std::size_t max_line = 4096;
  std::size_t max_lines = 256;
};

enum class ReplyStatus { Incomplete, Done, Malformed };

// Takes whole lines from the front of `buffer` (CR LF, or a bare LF) until
// a reply is complete. Malformed: a line without a three-digit code, codes
// that change within one reply, or a limit passed.
class ReplyReader {
 public:
  explicit ReplyReader(ReplyLimits limits = {}) : limits_(limits) {}
  ReplyStatus feed(std::string& buffer);
  // The finished reply; the reader starts afresh.
  SmtpReply take();
  const std::string& error() const KELV_LIFETIMEBOUND { return error_; }

 private:
  ReplyLimits limits_;
  SmtpReply current_;
  std::string error_;
};

struct Extensions {
  bool starttls = false;
  bool eightbitmime = false;
  bool smtputf8 = false;
  bool dsn = false;
  bool pipelining = false;
  std::optional<std::size_t> size;
  std::set<std::string> auth;  // mechanism names, upper case
};

// The keywords of an EHLO reply (lines after the first), ASCII
// case-insensitive.
Extensions parse_ehlo(const SmtpReply& reply);

// The first word of an EHLO line: leading white space skipped, the word
// ending at the next white space (any Unicode white space, CR, VT and FF
// among it, not only blanks and tabs).
std::string_view ehlo_first_word(std::string_view line KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(ehlo_first_word)
// True when a line's first word is "DSN" in any case.
bool server_supports_dsn(const std::vector<std::string>& lines);

}  // namespace kelv::core::mail::smtp
