/*
 * Reduces web API answers to the few values a caller acts on: an error code, a pair of mail
 * servers, a provider name. The functions share no state. Input they cannot interpret gives an
 * absent value, or, for an error body, a code built from the HTTP status.
 */
#include "core/records/service.h"

#include <fmt/format.h>

namespace kelv::core::records {

std::string api_error_code(int status, std::string_view body) {
  if (auto e = read_json<ErrorBody>(body)) return e->error;
  return fmt::format("http_{}", status);
}

namespace {
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Touches only A to Z, whatever the locale; the bytes of multi-byte UTF-8 characters pass
  // unchanged.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

std::optional<Security> parse_security(std::string_view text) {
  const auto t = ascii_lower(text);
  if (t == "ssl" || t == "tls") return Security::Ssl;
  if (t == "starttls") return Security::Starttls;
  if (text == "none") return Security::None;
  return std::nullopt;
}

std::optional<AutoconfigChoice> choose_autoconfig_servers(const MailConfig& c) {
  if (c.status == "not_found") return std::nullopt;
  // protocol starts as Imap, so only the POP3 branch sets it.
  AutoconfigChoice out;
  if (!c.imap.empty()) {
    out.incoming = c.imap.front();
  } else if (!c.pop3.empty()) {
    out.incoming = c.pop3.front();
    out.protocol = IncomingProtocol::Pop3;
  } else {
    return std::nullopt;
  }
  if (c.smtp.empty()) return std::nullopt;
  out.outgoing = c.smtp.front();
  const auto in_sec = parse_security(out.incoming.security);
  const auto out_sec = parse_security(out.outgoing.security);
  if (!in_sec || !out_sec) return std::nullopt;
  out.incomingSecurity = *in_sec;
  out.outgoingSecurity = *out_sec;
  return out;
}

std::optional<std::string> provider_from_issuer(std::string_view issuer) {
  std::string host;
  const auto scheme = issuer.find("://");
  if (scheme != std::string_view::npos && scheme > 0) {
    auto rest = issuer.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // A bracketed IPv6 host keeps its colons.
    if (!rest.empty() && rest.front() != '[') rest = rest.substr(0, rest.find(':'));
    host = ascii_lower(rest);
  }
  // Without a usable host the whole text is compared: "accounts.google.com/" still matches,
  // "accounts.google.com/x" does not.
  if (host.empty()) {
    auto whole = issuer;
    while (!whole.empty() && whole.back() == '/') whole.remove_suffix(1);
    host = ascii_lower(whole);
  }
  if (host == "accounts.google.com") return "google";
  if (host == "login.microsoftonline.com" || host == "login.live.com") return "microsoft";
  return std::nullopt;
}

}  // namespace kelv::core::records
