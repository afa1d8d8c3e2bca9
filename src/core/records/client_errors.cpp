#include "core/records/client_errors.h"

#include <fmt/format.h>

namespace kelv::core::records {

std::string imap_failure_text(ImapFailure kind, std::string_view text) {
  switch (kind) {
    case ImapFailure::Io: return fmt::format("io: {}", text);
    case ImapFailure::Bad: return fmt::format("bad response: {}", text);
    case ImapFailure::No: return fmt::format("no response: {}", text);
    case ImapFailure::ConnectionLost: return "connection lost";
    case ImapFailure::Parse: return fmt::format("parse: {}", text);
    case ImapFailure::Validate: return fmt::format("validate: {}", text);
    case ImapFailure::Append: return "could not append mail to mailbox";
  }
  return std::string(text);
}

CoreError imap_error(ImapFailure kind, std::string_view text) { return CoreError::imap(imap_failure_text(kind, text)); }

std::string smtp_failure_text(const SmtpFailure& f) {
  std::string base;
  switch (f.kind) {
    case SmtpFailure::Kind::Transient: base = fmt::format("transient error ({})", f.code); break;
    case SmtpFailure::Kind::Permanent: base = fmt::format("permanent error ({})", f.code); break;
    case SmtpFailure::Kind::Response: base = "response error"; break;
    case SmtpFailure::Kind::Client: base = "internal client error"; break;
    case SmtpFailure::Kind::Network: base = "network error"; break;
    case SmtpFailure::Kind::Tls: base = "tls error"; break;
    case SmtpFailure::Kind::Shutdown: base = "transport has been shut down"; break;
    case SmtpFailure::Kind::Connection: base = "Connection error"; break;
  }
  if (f.cause) base += ": " + *f.cause;
  return base;
}

CoreError smtp_error(const SmtpFailure& f) { return CoreError::smtp(smtp_failure_text(f)); }

std::string smtp_reply_form(std::string_view detail) {
  for (std::string_view head : {"transient error (", "permanent error ("}) {
    if (!detail.starts_with(head)) continue;
    const auto rest = detail.substr(head.size());
    if (rest.size() < 4 || rest[3] != ')') break;
    if (rest.substr(0, 3).find_first_not_of("0123456789") != std::string_view::npos) break;
    std::string out(rest.substr(0, 3));
    auto words = rest.substr(4);
    if (words.starts_with(": ")) out.append(" ").append(words.substr(2));
    return out;
  }
  return std::string(detail);
}

}  // namespace kelv::core::records
