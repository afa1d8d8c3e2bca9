#include "app/accounts/account_rules.h"

#include <algorithm>
#include <iterator>

#include <re2/re2.h>

#include "app/accounts_setup/setup_form.h"
#include "app/helpers/whole_word.h"
#include "app/texts/failure_cause.h"
#include "base/text/unicode.h"

namespace kelv::app::accounts {

namespace {

using core::records::Security;

// One to five ASCII digits after trimming, 1 to 65535: the editor shows the
// port the account has, so anything else typed there is a typing slip.
// Nothing listens on port 0.
std::optional<std::uint16_t> editor_port(std::string_view typed) {
  const std::string_view t = base::text::trim_unicode_space(typed);
  if (t.empty() || t.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Security security_of_choice(int choice) { return accounts_setup::security_of_index(choice); }

std::expected<core::commands::accounts::ServerSettings, std::string> read_servers_form(
    const ServersForm& form, core::records::IncomingProtocol protocol) {
  using accounts_setup::parse_host;
  auto incoming_host = parse_host(form.incoming_host);
  if (!incoming_host) return std::unexpected("imap-host");
  auto incoming_port = editor_port(form.incoming_port);
  if (!incoming_port) return std::unexpected("imap-port");
  auto outgoing_host = parse_host(form.outgoing_host);
  if (!outgoing_host) return std::unexpected("smtp-host");
  auto outgoing_port = editor_port(form.outgoing_port);
  if (!outgoing_port) return std::unexpected("smtp-port");
  core::commands::accounts::ServerSettings s;
  s.imapHost = std::move(*incoming_host);
  s.imapPort = *incoming_port;
  s.imapSecurity = security_of_choice(form.incoming_security);
  s.smtpHost = std::move(*outgoing_host);
  s.smtpPort = *outgoing_port;
  s.smtpSecurity = security_of_choice(form.outgoing_security);
  s.protocol = protocol;
  return s;
}

std::optional<std::uint32_t> pop3_delete_after(int days) {
  if (days <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(days);
}

SignInFailureKind classify_sign_in_failure(std::string_view error_text, std::string_view provider) {
  // The core's own markers come first: a cancelled or abandoned sign-in is
  // said so whatever else the provider's text holds. They count as whole
  // words only, so a provider's code that merely begins with one
  // ("oauth_timeout_exceeded") is not taken for the core's marker.
  if (helpers::contains_whole_word(error_text, "oauth_cancelled")) return SignInFailureKind::Cancelled;
  if (helpers::contains_whole_word(error_text, "oauth_timeout")) return SignInFailureKind::TimedOut;
  const std::string text(error_text);
  if (provider == "microsoft") {
    // RE2: the provider's text is outside input, and a backtracking
    // engine's stack grows with the run of separators it matches.
    static const RE2 consent(
        R"((?i)AADSTS(?:65001|90094|90095|50105|53003|530003)\b|\b(?:consent_required|interaction_required)\b|admin(?:istrator)?[ _-]*(?:approval|permission|consent))");
    return RE2::PartialMatch(text, consent) ? SignInFailureKind::MicrosoftConsentNeeded : SignInFailureKind::Other;
  }
  if (provider == "google") {
    // Whole words with Unicode boundaries: a code glued to letters of any
    // script is another word.
    constexpr std::string_view kRefusals[] = {"access_denied", "admin_policy_enforced", "org_internal",
                                              "google_canceled"};
    const bool refused = std::any_of(std::begin(kRefusals), std::end(kRefusals), [&](std::string_view word) {
      return helpers::contains_whole_word(error_text, word);
    });
    return refused ? SignInFailureKind::GoogleRefused : SignInFailureKind::Other;
  }
  return SignInFailureKind::Other;
}

std::string sign_in_repair_notice_text(const core::CoreError& error, std::string_view provider) {
  // An Invalid error would otherwise read as an unexpected failure, and
  // "(oauth_timeout)" as a server that did not answer. The core's own
  // refusal is a sentence for the user: it goes without the kind's prefix.
  if (error.kind == core::ErrorKind::Invalid) return error.detail();
  const std::string text = error.text();
  const auto kind = classify_sign_in_failure(text, provider);
  if (kind == SignInFailureKind::Cancelled || kind == SignInFailureKind::TimedOut) return text;
  return texts::failure_notice_text(error);
}

std::string_view address_colour_choice(int index) {
  static constexpr std::string_view kColours[] = {"#2563eb", "#059669", "#d97706", "#dc2626", "#7c3aed", "#475569"};
  if (index < 0 || index > 4) return kColours[5];
  return kColours[index];
}

std::optional<std::string> checked_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::string out = "#";
  for (char c : text.substr(1)) {
    if (c >= '0' && c <= '9') out += c;
    else if (c >= 'a' && c <= 'f') out += c;
    else if (c >= 'A' && c <= 'F') out += static_cast<char>(c - 'A' + 'a');
    else return std::nullopt;
  }
  return out;
}

}  // namespace kelv::app::accounts
