/*
 * Derives connection and command parameters from plain values, with no network access and no state
 * kept between calls. The SMTPUTF8 rule builds on the list of non-ASCII addresses, which also
 * supplies its refusal text.
 */
#include "core/mail/smtp/params.h"

#include "base/text/fingerprint.h"
#include "base/text/header_text.h"
#include "core/net/mail_error.h"

namespace kelv::core::mail::smtp {

Result<net::TlsOptions> smtp_tls_parameters(std::string_view host, const std::optional<std::string>& pinned_sha256) {
  if (auto ok = net::check_server_name(host); !ok)
    return fail(CoreError::tls(base::texts::coded(base::texts::CoreText::Smtp_invalid_server_name, host, ok.error())));
  net::TlsOptions o;
  // A pin that normalizes to nothing counts as no pin, so a blank setting leaves the ordinary
  // certificate checks on. The pin is handed on as given, not in its normalized form.
  if (pinned_sha256 && !base::text::normalize_fingerprint(*pinned_sha256).empty()) o.pinned_sha256 = *pinned_sha256;
  return o;
}

std::vector<std::string> non_ascii_addresses(const mime::Envelope& envelope) {
  std::vector<std::string> out;
  if (envelope.from && has_8bit(*envelope.from)) out.push_back(*envelope.from);
  for (const auto& r : envelope.to)
    if (has_8bit(r)) out.push_back(r);
  return out;
}

base::texts::CodedText smtputf8_refusal_text(const std::vector<std::string>& addresses) {
  std::string listed;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i) listed += ", ";
    listed += addresses[i];
  }
  return base::texts::coded(base::texts::CoreText::Smtp_the_outgoing_server_does_not_accept, std::move(listed));
}

Result<std::optional<std::string>> smtputf8_requirement(const mime::Envelope& envelope, bool announced) {
  auto kept = non_ascii_addresses(envelope);
  // Comes before the look at `announced`, so an all-ASCII envelope passes on servers without the
  // extension and never carries the parameter.
  if (kept.empty()) return std::optional<std::string>();
  if (announced) return std::optional<std::string>("SMTPUTF8");
  return fail(CoreError::smtp(smtputf8_refusal_text(kept)));
}

EsmtpParams dsn_mail_parameters(std::string_view message_id) {
  EsmtpParams p{{"RET", "HDRS"}};
  auto id = base::text::strip_angle_brackets(message_id);
  // `<a@b>` gives ENVID a@b; an ID of 101 bytes is left out whole rather than cut, and RET still
  // goes.
  if (!id.empty() && id.size() <= 100) p.emplace_back("ENVID", id);
  return p;
}

EsmtpParams dsn_rcpt_parameters() { return {{"NOTIFY", "SUCCESS,FAILURE"}}; }

}  // namespace kelv::core::mail::smtp
