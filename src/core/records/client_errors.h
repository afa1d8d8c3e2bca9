// The mail clients' failures as the core's error value: an IMAP failure
// becomes kind Imap ("IMAP: <detail>"), an SMTP failure kind Smtp
// ("SMTP: <detail>"); the detail is the failure's display text, taken whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelv::core::records {

enum class ImapFailure : std::uint8_t { Io, Bad, No, ConnectionLost, Parse, Validate, Append };

// "io: ...", "bad response: ...", "no response: ...", "connection lost",
// "parse: ...", "validate: ...", "could not append mail to mailbox".
std::string imap_failure_text(ImapFailure kind, std::string_view text);
CoreError imap_error(ImapFailure kind, std::string_view text);

struct SmtpFailure {
  enum class Kind : std::uint8_t { Transient, Permanent, Response, Client, Network, Tls, Shutdown, Connection };
  Kind kind = Kind::Connection;
  // The server's reply code, for transient and permanent failures.
  std::uint16_t code = 0;
  std::optional<std::string> cause;
};
std::string smtp_failure_text(const SmtpFailure& f);
CoreError smtp_error(const SmtpFailure& f);

// The server's reply as "<code> <words>" from a detail that begins with
// "transient error (<code>)" or "permanent error (<code>)", for the readers
// that look at the reply code; any other detail is returned unchanged.
std::string smtp_reply_form(std::string_view detail);

}  // namespace kelv::core::records
