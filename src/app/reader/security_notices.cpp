/*
 * Turns check results already recorded in a loaded message into localised wording; no signature or
 * domain is verified here. The chips are added in a fixed order (sender authentication, domain,
 * signature, encryption), and the summary line follows that order. The signature line is worked
 * out separately from one signature check, so an invalid signature can give both a warning chip
 * and a line of kind 2. No state is kept between calls.
 */
#include "app/reader/security_notices.h"

#include "app/helpers/trim.h"
#include "app/texts/reader_labels.h"

namespace kelv::app::reader {

namespace {

using core::records::SignatureReason;
using core::records::SignatureStatus;

// Falls back to the text after the last @ of the sender's address, so "a@b"@example.org gives
// example.org. Empty without a sender or an @.
std::string domain_text(const core::records::MailDetail& d) {
  if (d.meta.fromDomain) return d.meta.fromDomain->shown;
  if (!d.from) return {};
  const auto at = d.from->addr.rfind('@');
  return at == std::string::npos ? std::string() : d.from->addr.substr(at + 1);
}

// Folds A to Z only, independent of the locale: "FAIL" equals "fail", and other bytes must match
// exactly.
bool same_ascii_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

std::string scheme_name(core::records::Scheme scheme) {
  return scheme == core::records::Scheme::Openpgp ? "OpenPGP" : "S/MIME";
}

std::optional<std::string> signer_text(const core::records::SignatureCheck& s) {
  for (const auto* v : {&s.signerName, &s.signerEmail}) {
    if (!*v) continue;
    const auto t = helpers::trim_whitespace(**v);
    if (!t.empty()) return std::string(t);
  }
  return std::nullopt;
}

}  // namespace

SecurityNotices build_security_chips(const core::records::MailDetail& detail, bool decrypted_unprotected,
                                     texts::Lang lang) {
  SecurityNotices out;
  auto add = [&](std::string title, std::string explanation, bool warning) {
    out.chips.push_back({std::move(title), std::move(explanation), warning});
    // The flag is only ever raised, so a note added after a warning cannot clear it.
    out.has_security_warning = out.has_security_warning || warning;
  };
  // Result values compare without case (RFC 8601); the results reach here
  // only from the account's own provider (the open command drops others).
  if (detail.meta.auth && detail.meta.auth->dmarc && same_ascii_text(*detail.meta.auth->dmarc, "fail"))
    add(texts::sender_check_text(lang, 0, ""), texts::sender_check_text(lang, 1, domain_text(detail)), true);
  if (detail.meta.fromDomain && detail.meta.fromDomain->suspicious)
    add(texts::sender_check_text(lang, 2, ""), texts::sender_check_text(lang, 3, ""), true);
  if (const auto& sig = detail.security.signature) {
    // An invalid signature with another reason gets no warning chip here, though signature_line
    // still reports it as kind 2.
    if (sig->status == SignatureStatus::Invalid &&
        (sig->reason == SignatureReason::BadSignature || sig->reason == SignatureReason::DigestMismatch)) {
      add(texts::sender_check_text(lang, 4, ""),
          texts::sender_check_text(lang, sig->reason == SignatureReason::BadSignature ? 5 : 6, ""), true);
    } else if (sig->reason == SignatureReason::AddressMismatch) {
      const std::string signer = sig->signerEmail ? *sig->signerEmail : sig->signerName.value_or("");
      add(texts::sender_check_text(lang, 7, signer), texts::sender_check_text(lang, 8, ""), false);
    }
  }
  if (const auto& enc = detail.security.encryption; enc && decrypted_unprotected)
    add(texts::encryption_description(lang, scheme_name(enc->scheme)), texts::sender_check_text(lang, 9, ""), false);
  for (const auto& c : out.chips) {
    if (!out.security_summary.empty()) out.security_summary += " \u00B7 ";
    out.security_summary += c.title;
  }
  return out;
}

// The order of the tests matters: invalid wins over everything, and a partial signature never
// reaches kind 0, even when verified and trusted.
SignatureLine signature_line(const core::records::SignatureCheck& s, texts::Lang lang) {
  const auto signer = signer_text(s);
  if (s.status == SignatureStatus::Invalid) return {2, texts::invalid_signature_label(lang)};
  if (s.status == SignatureStatus::Verified && s.reason == SignatureReason::Trusted && !s.partial)
    return {0, texts::signed_by_text(lang, signer.value_or("?"))};
  if (s.partial && s.reason == SignatureReason::Partial)
    return {1, signer ? texts::signed_by_partial_text(lang, *signer) : texts::partly_signed_label(lang)};
  return {1, signer ? texts::signed_by_unverifiable_text(lang, *signer) : texts::signature_unverifiable_text(lang)};
}

}  // namespace kelv::app::reader
